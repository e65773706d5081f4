#include "addin1c/correction_data.h"

#include <cstdio>

#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// 1C has sent the attribute under both spellings: the second one ends in the
// Cyrillic "е" (U+0435).
const char* const kDate = "Date";
const char* const kDateCyrillicE = "Dat\xD0\xB5";

// Up to `width` decimal digits at `pos`, moving past them; false when there
// is no digit there.
bool readDigits(const std::string& text, size_t& pos, size_t width, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && pos - start < width && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  return pos > start;
}

bool readSeparator(const std::string& text, size_t& pos, char separator) {
  if (pos >= text.size() || text[pos] != separator) return false;
  ++pos;
  return true;
}

}  // namespace

std::string correctionBaseDate(const std::string& text) {
  if (text.empty()) return {};
  // Written from the numbers themselves: no calendar routine ever sees an
  // unchecked month or day, and every platform gives the same text. The
  // reading stops at the first field it cannot read; the rest stay zero.
  int year = 0, month = 0, day = 0;
  size_t pos = 0;
  if (readDigits(text, pos, 4, year) && readSeparator(text, pos, '-') && readDigits(text, pos, 2, month) &&
      readSeparator(text, pos, '-'))
    readDigits(text, pos, 2, day);
  char out[16];
  std::snprintf(out, sizeof out, "%04d.%02d.%02d", year, month, day);
  return out;
}

void addCorrectionDataToJson(Json::Value& task, const tinyxml2::XMLElement* correctionData) {
  if (!correctionData) return;
  std::string type = safeAttribute(correctionData, "Type", "");
  if (type == "0")
    type = "self";
  else if (type == "1")
    type = "instruction";
  std::string date = safeAttribute(correctionData, kDate, "");
  if (date.empty()) date = safeAttribute(correctionData, kDateCyrillicE, "");
  setJsonValue(task, "correctionType", type);
  setJsonValue(task, "correctionBaseDate", correctionBaseDate(date));
  setJsonValue(task, "correctionBaseNumber", safeAttribute(correctionData, "Number", ""));
  setJsonValue(task, "correctionBaseName", safeAttribute(correctionData, "Description", ""));
}

}  // namespace Quen::Component1C::FiscalPrinter
