// The caller's additional header and footer lines: kept in the device's
// cache file so that they survive reconnection and restarts, and printed in
// the cliché markup as one formatted text next to the register's cliché.
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/params/json_cache.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/cliche_markup.h"
#include "driver/protocol5/settings/last_property.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// These keys name the fields in the cache file; with a changed key, lines saved earlier would no
// longer be found.
constexpr const char* kHeaderKey = "additionalHeader";
constexpr const char* kFooterKey = "additionalFooter";
// Older drivers kept the lines in the settings file under these numbers.
constexpr int kOldHeaderSetting = -1;
constexpr int kOldFooterSetting = -2;

// Empty parts are kept: "A\n" is the line "A" and an empty line.
std::vector<std::wstring> splitAtLineFeeds(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    // The part after the last line feed is added before returning, so even an empty text gives one
    // empty line.
    if (end == std::wstring::npos) return lines;
    start = end + 1;
  }
}

// A missing parameter throws, while an empty text is a valid value that clears the lines.
std::wstring requiredText(const Utils::Properties& in) {
  const Utils::Property* text = lastProperty(in, LIBPLIX_PARAM_TEXT);
  if (text == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_TEXT);
  return text->asString();
}

void setAdditionalLines(const std::wstring& text, std::vector<std::wstring>& lines, const std::wstring& cacheFile,
                        const char* key) {
  // Splitting an empty text would give one empty line, so it is turned into no lines here. The
  // cache receives the text unsplit, and without a cache file the lines live in memory alone.
  lines = text.empty() ? std::vector<std::wstring>() : splitAtLineFeeds(text);
  if (!cacheFile.empty()) Utils::setCacheField(cacheFile, key, Utils::Encodings::wstr_to_utf8(text));
}

}  // namespace

void Quen50FiscalPrinter::printCliche(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  doPrintCliche(1);
  doPrintCliche(2);
}

void Quen50FiscalPrinter::doPrintAdditionalCliche(const std::vector<std::wstring>& lines) {
  if (lines.empty()) return;
  const int lineWidth = getPaperInfo(-1).lineWidth;
  std::wstring text;
  for (const std::wstring& line : lines) {
    // The separator is a backslash and the letter n, read by the markup, and not a line feed
    // character. It depends on the text gathered so far, so none is put before the first line.
    if (!text.empty()) text += L"\\n";
    text += prepareClicheLine(line, lineWidth);
  }
  doPrintFormatText(text);
}

void Quen50FiscalPrinter::setHeaderLines(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  setAdditionalLines(requiredText(in), additionalHeaderLines_, driverSettings_.cacheFileName(), kHeaderKey);
}

void Quen50FiscalPrinter::setFooterLines(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  setAdditionalLines(requiredText(in), additionalFooterLines_, driverSettings_.cacheFileName(), kFooterKey);
}

// Fills both line lists from the cache, after moving a value found in the old settings there. An
// old value replaces the cached one, and one that is not a string is stored as empty text.
void Quen50FiscalPrinter::loadAdditionalLines() {
  const std::wstring cacheFile = driverSettings_.cacheFileName();
  auto load = [&](int oldSetting, const char* key) {
    const Json::Value old = driverSettings_.readJsonSetting(oldSetting);
    if (!old.isNull()) {
      // The cache is written before the old setting is removed, so an interruption between the two
      // leaves the text in at least one place.
      if (!cacheFile.empty()) Utils::setCacheField(cacheFile, key, old.isString() ? old : Json::Value(""));
      driverSettings_.removeJsonSetting(oldSetting);
    }
    const Json::Value stored = cacheFile.empty() ? Json::Value() : Utils::getCacheField(cacheFile, key);
    const std::wstring text = stored.isString() ? Utils::Encodings::utf8_to_wstr(stored.asString()) : std::wstring();
    std::vector<std::wstring> lines = splitAtLineFeeds(text);
    // Empty text means no lines, matching setAdditionalLines; a lone line feed gives two empty
    // lines, and they are kept.
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    return lines;
  };
  additionalHeaderLines_ = load(kOldHeaderSetting, kHeaderKey);
  additionalFooterLines_ = load(kOldFooterSetting, kFooterKey);
}

}  // namespace Plix10::FiscalPrinter::Quen
