/*
 * Converts driver values to the register's byte forms and reads its date texts back into time. The
 * functions keep no state between calls apart from constant lookup tables, and bad input is
 * reported by throwing a driver error with a fixed code. The text form of the date conversion cuts
 * the string into fields and passes them to the calendar form, so the century and month
 * adjustments are made in one place.
 */
#include "driver/protocol5/documents/tag_encoding.h"

#include <set>

#include "driver/params/property.h"
#include "driver/utils/byte_order.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kInvalidTaxType = 144;
constexpr int kNonPrintableChar = 271;
constexpr int kInvalidDateTime = 77;
constexpr size_t kVlnMoneyBytes = 6;

const std::set<int>& textTags() {
  static const std::set<int> tags = {1009, 1021, 1026, 1030, 1036, 1041, 1044, 1046, 1048, 1060, 1073, 1074, 1075,
                                     1085, 1086, 1117, 1171, 1177, 1179, 1187, 1188, 1191, 1192, 1197, 1208, 1225,
                                     1227, 1231, 1246, 1254, 1262, 1264, 1265, 1272, 1274, 1275, 1276, 1277, 1278,
                                     1279, 1280, 1281, 1282, 1283, 1292, 1300, 1301, 1302, 1303, 1304, 1305, 1306,
                                     1307, 1308, 1309, 1320, 1321, 1322, 1323, 1324, 1325, 2101};
  return tags;
}

// Two decimal digits at `position`; error 77 for anything else.
int twoDigits(const std::string& text, size_t position) {
  // Reads two characters without a length check: the caller must make sure that position + 1 is
  // inside the text.
  const char high = text[position];
  const char low = text[position + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') throw Utils::Exception(kInvalidDateTime, L"");
  return (high - '0') * 10 + (low - '0');
}

}  // namespace

Utils::CmdBuf moneyToVLN(const Utils::Number& sum) {
  const uint64_t kopecks = Utils::NumberUtils::numberToUInt64(sum * Utils::Number(100));
  std::vector<uint8_t> bytes = Utils::Property::numberToArray(Utils::Number(kopecks), false);
  // The bytes run from low to high, so cutting the tail drops the high ones without an error. The
  // cut comes before the trimming: 2^48 kopecks first becomes six zero bytes and then a single 00,
  // which it would not if trimmed first.
  if (bytes.size() > kVlnMoneyBytes) bytes.resize(kVlnMoneyBytes);
  while (bytes.size() > 1 && bytes.back() == 0) bytes.pop_back();
  return Utils::CmdBuf(bytes);
}

uint8_t taxTypeToDeviceTax(int taxType) {
  // Index: libplix_tax_type; 0 marks the types the register has no number for.
  static constexpr uint8_t kDeviceTax[] = {0, 1, 2, 3, 4, 5, 6, 1, 3, 7, 8, 9, 10, 11, 12};
  // Taken from the table's size, so a new entry at its end widens the accepted range by itself.
  constexpr int kKnownTypes = sizeof(kDeviceTax) / sizeof(kDeviceTax[0]);
  // The range tests come first and keep the table read within bounds. Type 7 gives 1 and type 8
  // gives 3, the same numbers as types 1 and 3, so the mapping cannot be reversed.
  if (taxType < 0 || taxType >= kKnownTypes || kDeviceTax[taxType] == 0) throw Utils::Exception(kInvalidTaxType, L"");
  return kDeviceTax[taxType];
}

void checkCodingFNTags(int tag, const Utils::CmdBuf& value) {
  if (textTags().count(tag) == 0) return;
  for (uint32_t i = 0; i < value.size(); ++i) {
    if (value[static_cast<int>(i)] <= 0x1F) {
      throw Utils::Exception(kNonPrintableChar,
                             Utils::StringUtils::format(L"Непечатаемые символы в реквизите %d (позиция %d)", tag,
                                                        static_cast<int>(i + 1)));
    }
  }
}

bool isPersonalDataTag(int tag) {
  static const std::set<int> tags = {1008, 1021, 1203, 1227, 1228, 1234, 1235, 1243, 1244, 1245, 1246, 1254, 1256};
  return tags.count(tag) != 0;
}

time_t convertDateTimeToUnix(int year, int month, int day, int hour, int minute, int second) {
  if (year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0) return 0;
  struct tm fields = {};
  // The field counts years from 1900: register year 24 becomes 124.
  fields.tm_year = 2000 + year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return Utils::TimeUtils::tmToTime(fields);
}

time_t convertDateTimeToUnix(const std::string& text, bool ignoreSeconds) {
  // Registers always send at least the date; a shorter text is damaged.
  if (text.size() < 6) throw Utils::Exception(kInvalidDateTime, L"");
  const int day = twoDigits(text, 0);
  const int month = twoDigits(text, 2);
  const int year = twoDigits(text, 4);
  // Each optional field is read only when both its digits are there: the hour needs 8 characters,
  // so a text of 7 counts as date only.
  const int hour = text.size() > 7 ? twoDigits(text, 6) : 0;
  const int minute = text.size() > 9 ? twoDigits(text, 8) : 0;
  const int second = text.size() > 11 && !ignoreSeconds ? twoDigits(text, 10) : 0;
  // Seconds are left out of this test; otherwise "000000000059" would go on as a date with day and
  // month 0.
  if (day == 0 && month == 0 && year == 0 && hour == 0 && minute == 0) return 0;
  return convertDateTimeToUnix(year, month, day, hour, minute, second);
}

}  // namespace Plix10::FiscalPrinter::Quen
