/*
 * Turns answers of the fiscal storage into plain values and puts values into a property list. One
 * group of functions reads a binary block by byte offset, and another reads a list of text fields
 * by index, where a missing field counts as empty text. The methods of Output each wrap one value
 * in a property of the fitting type and hand it to add.
 */
#include "driver/protocol5/queries/fn_answer_reader.h"

#include <cstdio>

#include "driver/params/array_property.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/utils/conversions.h"
#include "driver/utils/number.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen::FnAnswer {

// Starts from the last byte because the lowest comes first in the block: 34 12 gives 0x12 and then
// 0x1234. A width above 8 would push the high bytes out of the result.
uint64_t unsignedAt(const Utils::CmdBuf& block, int offset, int width) {
  uint64_t value = 0;
  // Every byte goes through the checked index, so a short block fails
  // instead of reading past its end.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | block[offset + i];
  return value;
}

// The division is done in Number and only the result becomes a double: 12345 gives 123.45.
double moneyAt(const Utils::CmdBuf& block, int offset, int width) {
  const Utils::Number kopecks(static_cast<uint64_t>(unsignedAt(block, offset, width)));
  return (kopecks / Utils::Number(100)).toDouble();
}

// Reads five bytes; the block has no seconds, so they are passed as 0.
time_t dateTimeAt(const Utils::CmdBuf& block, int offset) {
  return convertDateTimeToUnix(block[offset], block[offset + 1], block[offset + 2], block[offset + 3],
                               block[offset + 4], 0);
}

time_t calendarAt(const Utils::CmdBuf& block, int offset) {
  struct tm fields = {};
  // The byte counts years from 2000 and tm_year from 1900, so 26 becomes 126.
  fields.tm_year = 2000 + block[offset] - 1900;
  // The block counts months from 1, tm_mon from 0.
  fields.tm_mon = block[offset + 1] - 1;
  fields.tm_mday = block[offset + 2];
  fields.tm_hour = block[offset + 3];
  fields.tm_min = block[offset + 4];
  return Utils::TimeUtils::tmToTime(fields);
}

std::wstring textAt(const Utils::CmdBuf& block, size_t offset, size_t count) {
  return block.mid(offset, count).asString(Utils::Encodings::Cp866);
}

std::wstring trimmedTextAt(const Utils::CmdBuf& block, size_t offset, size_t count) {
  return Utils::StringUtils::trim(textAt(block, offset, count), true, true, L" ");
}

bool bitAt(const Utils::CmdBuf& block, int offset, int bit) { return ((block[offset] >> bit) & 1) != 0; }

// Shifts fix the order whatever the machine: 0x01020304 gives 04 03 02 01.
Utils::CmdBuf documentNumberBytes(uint32_t number) {
  return Utils::CmdBuf(std::vector<uint8_t>{static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                                            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)});
}

std::wstring fiscalSignText(uint32_t sign) {
  wchar_t text[16];
  // Ten digits hold the largest 32-bit number, and smaller ones get leading zeros: 42 becomes
  // 0000000042.
  std::swprintf(text, sizeof text / sizeof text[0], L"%010u", static_cast<unsigned>(sign));
  return text;
}

// A caller cannot tell a missing field from an empty one.
std::wstring fieldText(const Fields& answer, size_t index) {
  return index < answer.size() ? answer[index].asString(Utils::Encodings::Utf8) : std::wstring();
}

uint32_t fieldNumber(const Fields& answer, size_t index) {
  return Utils::StringUtils::fromWString<uint32_t>(fieldText(answer, index));
}

int64_t fieldSigned(const Fields& answer, size_t index) {
  return Utils::StringUtils::fromWString<int64_t>(fieldText(answer, index));
}

time_t fieldDateTime(const Fields& answer, size_t index, bool ignoreSeconds) {
  // An index past the end hands empty text to the conversion and does not read outside the list.
  const std::string text = index < answer.size() ? answer[index].asCString() : std::string();
  return convertDateTimeToUnix(text, ignoreSeconds);
}

void Output::integer(int id, uint32_t value) { add(std::make_unique<Utils::IntegerProperty>(id, value)); }
void Output::boolean(int id, bool value) { add(std::make_unique<Utils::BoolProperty>(id, value)); }
void Output::money(int id, double value) { add(std::make_unique<Utils::DoubleProperty>(id, value)); }
void Output::text(int id, const std::wstring& value) { add(std::make_unique<Utils::StringProperty>(id, value)); }
void Output::dateTime(int id, time_t value) { add(std::make_unique<Utils::DateTimeProperty>(id, value)); }
void Output::bytes(int id, const Utils::CmdBuf& value) { add(std::make_unique<Utils::ArrayProperty>(id, value)); }
void Output::fnBytes(int id, const Utils::CmdBuf& value) { add(std::make_unique<Utils::FNArrayProperty>(id, value)); }
bool Output::has(int id) const { return out_.isExists(id); }

}  // namespace Plix10::FiscalPrinter::Quen::FnAnswer
