// The device's map of settings by number: the model's table first, then a
// descriptor for every pattern setting the table does not describe.
#include <cstdlib>
#include <cstring>

#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

const KKTParameter* Quen50FiscalPrinter::getParameter(int number) const {
  const auto found = parameterMap_.find(number);
  return found == parameterMap_.end() ? nullptr : found->second;
}

void Quen50FiscalPrinter::mergeParameters() {
  // The map is not emptied: descriptors made by an earlier start stay valid
  // for whoever still holds them.
  if (parameters_) {
    for (const KKTParameter* record = parameters_; record->number >= 0; ++record)
      parameterMap_[record->number] = record;
  }
  for (size_t i = 0; i < patternParameters_.settingsCount(); ++i) {
    const PatternSettings& setting = *patternParameters_.getSettigs(i);
    const int number = static_cast<int>(setting.getNumber());
    if (parameterMap_.count(number)) continue;  // the model's own record wins
    PatternDescriptor descriptor = makePatternDescriptor();
    setting.toKKTParam(*descriptor);
    parameterMap_[number] = descriptor.get();
    patternDescriptors_.push_back(std::move(descriptor));
  }
  // Without a form of the model there is nothing to draw the settings in.
  if (guiPattern_) mergedGuiPattern_ = patternParameters_.mergeGUISettings(guiPattern_, parameterMap_);
}

const unsigned char* Quen50FiscalPrinter::getGuiParameters() const {
  return mergedGuiPattern_.empty() ? nullptr : mergedGuiPattern_.data();
}

char* Quen50FiscalPrinter::getGuiPatternQueries() const {
  const std::string text = Utils::Encodings::wstr_to_utf8(patternParameters_.registersAsStr());
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace Plix10::FiscalPrinter::Quen
