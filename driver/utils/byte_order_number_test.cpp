
/*
 * Pins the conversion of a decimal Number to uint64_t and the reading of packed BCD bytes as a
 * Number. Inputs are built from text, from integers or by arithmetic and compared as integers, so
 * a digit lost on the way shows up. The cases run from exact integers through dropped fractions
 * and exponent forms to inputs with no unsigned result, which must give 0.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "driver/utils/byte_order.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/number.h"

namespace Plix10::Utils::NumberUtils {
namespace {

TEST(ByteOrderNumberTest, IntegersConvertExactlyOverTheWholeRange) {
  EXPECT_EQ(numberToUInt64(Number("12345678901234")), 12345678901234ull);
  EXPECT_EQ(numberToUInt64(Number("0")), 0u);
  EXPECT_EQ(numberToUInt64(Number(static_cast<uint64_t>(18446744073709551615ull))), 18446744073709551615ull);
  // A kopeck sum of 13 digits and more, where Number::toUInt64 gives 0.
  EXPECT_EQ(numberToUInt64(Number("2814749767106.55") * Number(100)), 281474976710655ull);
}

TEST(ByteOrderNumberTest, FractionIsDroppedNotTheWholeValue) {
  struct Case {
    const char* text;
    uint64_t want;
  };
  const Case kCases[] = {
      {"12.5", 12}, {"12.999", 12}, {"0.5", 0}, {"0.000001", 0}, {"73.15", 73}, {"99999999999.99", 99999999999ull},
  };
  for (const auto& c : kCases) EXPECT_EQ(numberToUInt64(Number(c.text)), c.want) << c.text;
}

TEST(ByteOrderNumberTest, ExponentFormGivesItsValue) {
  // 100 / 0.1 prints as 1E+3; it is still the sum 1000.
  EXPECT_EQ(numberToUInt64(Number(100) / Number("0.1")), 1000u);
  EXPECT_EQ(numberToUInt64(Number("1.5E+2")), 150u);
  // 10^19 lies between 2^63 and 2^64 - 1, so a conversion that went through a signed 64-bit
  // integer would fail here.
  EXPECT_EQ(numberToUInt64(Number("1E+19")), 10000000000000000000ull);
}

TEST(ByteOrderNumberTest, NoUnsignedValueGivesZero) {
  Number null;
  null.setNull();
  EXPECT_EQ(numberToUInt64(null), 0u);
  EXPECT_EQ(numberToUInt64(Number(1) / Number(0)), 0u);  // infinity
  EXPECT_EQ(numberToUInt64(Number(-5)), 0u);             // never wraps to 2^64 - 5
  EXPECT_EQ(numberToUInt64(Number("-0.5")), 0u);
  EXPECT_EQ(numberToUInt64(Number("1E+20")), 0u);  // above 2^64 - 1
}

TEST(ByteOrderNumberTest, BcdBytesAsNumber) {
  const CmdBuf stored = TestBytes::bytes("00 12 34");
  EXPECT_TRUE(bcd_bytes_to_number(stored.constData(), 3) == Number(1234));
  // Eight bytes hold sixteen digits. The value is odd and above 2^53, so a double on the way would
  // round it to 10^16.
  const CmdBuf widest = TestBytes::bytes("99 99 99 99 99 99 99 99");
  EXPECT_EQ(numberToUInt64(bcd_bytes_to_number(widest.constData(), 8)), 9999999999999999ull);
}

}  // namespace
}  // namespace Plix10::Utils::NumberUtils
