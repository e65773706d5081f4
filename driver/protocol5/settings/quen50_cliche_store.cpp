// The register's cliché as device settings: read as markup lines, changed
// line by line, and written back whole when the settings are committed.
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/settings/cliche_markup.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

bool stripEnd(std::wstring& text, const std::wstring& tail) {
  if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
  text.erase(text.size() - tail.size());
  return true;
}

// The register drops a closing "\z" and "\al" where its own text has none;
// the new text follows its habit, so an unchanged cliché compares equal.
std::wstring followDeviceEnding(std::wstring text, std::wstring deviceText) {
  bool deviceHasClose = false;
  bool deviceHasLeft = false;
  for (bool stripped = true; stripped;) {
    stripped = false;
    if (stripEnd(deviceText, L"\\z")) stripped = deviceHasClose = true;
    if (stripEnd(deviceText, L"\\al")) stripped = deviceHasLeft = true;
  }
  for (bool stripped = true; stripped;) {
    stripped = stripEnd(text, L"\\n");
    if (!deviceHasClose) stripped = stripEnd(text, L"\\z") || stripped;
    if (!deviceHasLeft) stripped = stripEnd(text, L"\\al") || stripped;
  }
  return text;
}

}  // namespace

std::vector<std::wstring> Quen50FiscalPrinter::loadCliche(std::wstring* rawText) {
  const Fields answer = querySystem(')', 'D');
  requireFields(answer, 1);
  const std::wstring raw = textField(answer, 0, Utils::Encodings::Cp866);
  if (rawText) *rawText = raw;
  return parseClicheText(raw);
}

bool Quen50FiscalPrinter::saveCliche() {
  if (pendingClicheLines_.empty()) return false;
  std::wstring deviceText;
  std::vector<std::wstring> lines = loadCliche(&deviceText);
  for (const auto& [index, text] : pendingClicheLines_) {
    if (index < 0) continue;
    if (lines.size() <= static_cast<size_t>(index)) lines.resize(static_cast<size_t>(index) + 1);
    lines[static_cast<size_t>(index)] = text;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const int lineWidth = getPaperInfo(-1).lineWidth;
  std::wstring text;
  for (const std::wstring& line : lines) text += prepareClicheLine(line, lineWidth) + L"\\n";
  text = followDeviceEnding(text, deviceText);
  // The lines go before the write: a cliché the register refuses must not
  // ride along with every later commit, whatever setting that commit is for.
  pendingClicheLines_.clear();
  if (text == deviceText) return false;
  try {
    querySystem(')', 'd', {Utils::CmdBuf::fromString(text, Utils::Encodings::Cp866)});
  } catch (const Utils::Exception& error) {
    if (error.code() == LIBPLIX_ERROR_INVALID_COMMAND_LENGTH)
      throw Utils::Exception(LIBPLIX_ERROR_CLICHE_TOO_LONG, L"");
    throw;
  }
  return true;
}

}  // namespace Plix10::FiscalPrinter::Quen
