/*
 * Checks the encoders and the date conversions against tables of inputs and expected results, with
 * rows placed at the limits where behaviour changes. Errors are compared by code and by
 * description, so a changed message text fails here as well.
 */
#include "driver/protocol5/documents/tag_encoding.h"

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Utils::CmdBuf;
using Utils::Number;
using Utils::TestBytes::hex;

CmdBuf raw(const std::string& s) { return CmdBuf::fromString(s); }

TEST(TagEncodingTest, MoneyIsKopecksLowByteFirstInAtMostSixBytes) {
  // 300.00 is 30000 kopecks, 0x7530, hence "30 75". The six FF bytes are 2^48 - 1 kopecks, the
  // largest sum that fits; one kopeck more leaves six zero bytes, trimmed to one.
  const struct {
    const char* sum;
    const char* bytes;
  } cases[] = {
      {"0", "00"},
      {"0.01", "01"},
      {"1.00", "64"},
      {"300.00", "30 75"},
      {"2814749767106.55", "FF FF FF FF FF FF"},
      // Beyond six bytes only the low six are kept, then trimmed.
      {"2814749767106.56", "00"},
      // Fractions of a kopeck are dropped, never rounded up.
      {"0.019", "01"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(moneyToVLN(Number(c.sum))), c.bytes) << c.sum;
}

TEST(TagEncodingTest, TaxTypesMapToRegisterTaxNumbers) {
  const uint8_t expected[] = {0, 1, 2, 3, 4, 5, 6, 1, 3, 7, 8, 9, 10, 11, 12};
  // Starts at 1 because type 0 has no register number; it is among the refused types below, with
  // 15 as the first value past the table.
  for (int type = 1; type <= 14; ++type) EXPECT_EQ(taxTypeToDeviceTax(type), expected[type]) << type;
  for (int type : {0, 15, 16, -1, 255}) EXPECT_DRIVER_ERROR(taxTypeToDeviceTax(type), 144, L"");
}

TEST(TagEncodingTest, TextTagsRefuseControlBytesNamingTheirPosition) {
  // Values holding a zero byte need the explicit length: without it "x\0y" would end after the x
  // and pass. Positions count from 1, so the line feed in "ab\n" is at 3.
  const struct {
    int tag;
    std::string value;
    int position;  // 0: passes
  } cases[] = {
      {1021, std::string("ab\n"), 3},    {1021, std::string("\x1F", 1), 1},
      {2101, std::string("x\0y", 3), 2}, {1009, std::string("\x7F\x80 "), 0},  // only 0x1F and below count
      {1021, std::string(), 0},          {1008, std::string("ab\n"), 0},       // not a text tag of the set
      {1016, std::string("\x01"), 0},
  };
  for (const auto& c : cases) {
    if (c.position == 0) {
      EXPECT_NO_THROW(checkCodingFNTags(c.tag, raw(c.value))) << c.tag;
    } else {
      EXPECT_DRIVER_ERROR(checkCodingFNTags(c.tag, raw(c.value)), 271,
                          L"Непечатаемые символы в реквизите " + std::to_wstring(c.tag) + L" (позиция " +
                              std::to_wstring(c.position) + L")");
    }
  }
}

TEST(TagEncodingTest, PersonalDataTagsAreExactlyThePersonAndPaymentOnes) {
  for (int tag : {1008, 1021, 1203, 1227, 1228, 1234, 1235, 1243, 1244, 1245, 1246, 1254, 1256})
    EXPECT_TRUE(isPersonalDataTag(tag)) << tag;
  // Neighbours of the listed tags and some ordinary ones, to catch a set that has grown too wide.
  for (int tag : {1009, 1011, 1037, 1193, 1242, 1247, 1255, 1257}) EXPECT_FALSE(isPersonalDataTag(tag)) << tag;
}

TEST(TagEncodingTest, RegisterDateTimeTextsAreReadAsUtc) {
  // 25 March 2024, 09:15 UTC. The shorter rows follow from it: 900 seconds less without the
  // minutes, 33300 less with the date alone.
  const time_t march25at0915 = 1711358100;
  const struct {
    const char* text;
    bool ignoreSeconds;
    time_t expected;
  } cases[] = {
      {"2503240915", false, march25at0915},
      {"250324091530", true, march25at0915},
      {"250324091530", false, march25at0915 + 30},
      {"25032409", false, 1711357200},  // cut after the hour
      {"250324", false, 1711324800},    // date only
      {"2503240", false, 1711324800},   // a lone hour digit is not read
      {"000000", false, 0},
      {"000000000059", false, 0},  // a zero date and time, whatever the seconds
  };
  for (const auto& c : cases) EXPECT_EQ(convertDateTimeToUnix(c.text, c.ignoreSeconds), c.expected) << c.text;

  // The first three are too short for a date, "2X0324" has a letter in the day, and in "250324
  // 915" the hour would be read from a space and a 9.
  for (const char* damaged : {"", "2503", "25032", "2X0324", "250324 915"})
    EXPECT_DRIVER_ERROR(convertDateTimeToUnix(damaged, false), 77, L"");
}

TEST(TagEncodingTest, RegisterCalendarFieldsAreReadAsUtc) {
  EXPECT_EQ(convertDateTimeToUnix(24, 3, 25, 9, 15, 0), 1711358100);
  EXPECT_EQ(convertDateTimeToUnix(24, 3, 25, 9, 15, 30), 1711358130);
  // Only all six fields at zero mean no date; year 0 with a real month and day is the year 2000,
  // as the next check shows.
  EXPECT_EQ(convertDateTimeToUnix(0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(convertDateTimeToUnix(0, 1, 1, 0, 0, 0), 946684800);  // 1 January 2000
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
