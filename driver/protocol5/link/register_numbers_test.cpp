/*
 * Pins the edges of the decimal reader and its two callers with tables of answers: empty ones,
 * stray bytes, the largest value that fits and the first that does not. Numbers past the int range
 * matter most, since a wrapped one could pass for a valid size or a set flag.
 */
#include "driver/protocol5/link/register_numbers.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Quen {
namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(RegisterNumbersTest, PacketSizeAnswers) {
  struct Case {
    const char* answer;
    int size;  // 0: none named, the caller keeps its default
  };
  // 65535 is the last size accepted and 65536 the first refused. Bytes after the first ';' are
  // ignored, while a sign or a leading space is no digit and makes the answer name nothing.
  const Case cases[] = {
      {"", 0},
      {";", 0},
      {"0;", 0},
      {"512;", 512},
      {"512", 512},
      {"0512;", 512},
      {"512;77", 512},
      {"65535;", 65535},
      {"65536;", 0},
      {"2147483647;", 0},
      {"2147483648;", 0},
      {"4294967808;", 0},  // 512 once wrapped to 32 bits
      {"99999999999999999999;", 0},
      {"x;", 0},
      {"12x;", 0},
      {"-5;", 0},
      {" 512;", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(packetSizeOfAnswer(text(c.answer)), c.size) << '"' << c.answer << '"';
}

TEST(RegisterNumbersTest, TaskStatusRunningFlag) {
  struct Case {
    const char* answer;  // the two bytes before the number are not read
    bool running;
  };
  // Bit value 2 is set in 2 and 6 but not in 4. Unlike a packet size, the number may be followed
  // by any byte, so "002x" counts as running. 2147483650 is 2^31 + 2 and has the bit set, yet is
  // refused as too long.
  const Case cases[] = {
      {"", false},
      {"00", false},
      {"00;", false},
      {"002;", true},
      {"002", true},
      {"000;", false},
      {"006;", true},
      {"004;", false},
      {"002x", true},
      {"00x2;", false},
      {"002147483647;", true},
      // Too long to read: says nothing, whatever the low digits are.
      {"002147483650;", false},
      {"0099999999999999999998;", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reportsRunning(text(c.answer)), c.running) << '"' << c.answer << '"';
}

TEST(RegisterNumbersTest, DigitsAreReadOnlyWithinTheLimit) {
  const Bytes digits = text("a2147483647;");
  const DecimalField all = readDecimal(digits, 1, INT_MAX);
  EXPECT_TRUE(all.fits);
  EXPECT_EQ(all.value, INT_MAX);
  // Ten digits from index 1 end at index 11, the ';'.
  EXPECT_EQ(all.end, 11u);
  // One below the number: the last digit, 7, no longer fits, and the value falls back to 0 instead
  // of keeping the first nine digits.
  const DecimalField over = readDecimal(digits, 1, INT_MAX - 1);
  EXPECT_FALSE(over.fits);
  EXPECT_EQ(over.value, 0);
  EXPECT_FALSE(readDecimal(text("7"), 0, 5).fits);
  EXPECT_EQ(readDecimal(text("5"), 0, 5).value, 5);
  // Without digits the field still fits and its end stays at the start index, which is how
  // packetSizeOfAnswer notices that no number is there.
  const DecimalField none = readDecimal(digits, 0, INT_MAX);
  EXPECT_TRUE(none.fits);
  EXPECT_EQ(none.end, 0u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
