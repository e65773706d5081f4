// A settings pattern as a register sends it: read with the tolerant loader,
// turned into descriptors and form objects, merged into a small settings
// form, and printed in the four text forms the queries use.
#include <cstdint>
#include <map>
#include <string>

#include "driver/protocol5/settings/pattern_descriptors.h"
#include "driver/protocol5/settings/pattern_parameters.h"
#include "driver/utils/encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::FiscalPrinter::Quen;
  const std::string text(reinterpret_cast<const char*>(data), size);
  PatternParameters pattern;
  pattern.loadFromString(Plix10::Utils::Encodings::utf8_to_wstr(text));

  std::map<int, const KKTParameter*> parameters;
  std::vector<PatternDescriptor> descriptors;
  for (size_t i = 0; i < pattern.settingsCount(); ++i) {
    const PatternSettings& setting = *pattern.getSettigs(i);
    descriptors.push_back(makePatternDescriptor());
    setting.toKKTParam(*descriptors.back());
    parameters.emplace(static_cast<int>(setting.getNumber()), descriptors.back().get());
    (void)setting.toGUISection();
  }
  static const unsigned char kForm[] =
      R"j([{"parameters":[{"number":1},{"number":46}],"section":"1 Основные"},{"section":"3 Оплаты"},{"x":1}])j";
  (void)pattern.mergeGUISettings(kForm, parameters);
  (void)pattern.registersAsStr();
  (void)pattern.registersDescriptionAsStr();
  (void)pattern.tagsDescriptionAsStr();
  (void)pattern.settingsDescriptionAsStr();
  return 0;
}
