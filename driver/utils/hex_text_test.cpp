/*
 * Pins the hexadecimal conversions and the log rendering at their edges: characters next to the
 * digit ranges, odd or overlong tokens, null and empty input, and the byte values where rendering
 * switches between text and codes. Expected values are mostly literals, with tables where many
 * inputs share one check.
 */
#include "driver/utils/hex_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Plix10::Utils::StringUtils {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(HexTextTest, IsHexSymbol) {
  // Building a string from the array stops at its terminator, so the closing zero is not tested as
  // a digit.
  for (char c : std::string(HEXES)) EXPECT_TRUE(isHexSymbol(c)) << c;
  for (wchar_t c : std::wstring(WHEXES)) EXPECT_TRUE(isHexSymbol(c));
  EXPECT_EQ(sizeof HEXES - 1, 22u);
  // Most of these are direct neighbours of the accepted ranges: '/' and ':' enclose the decimal
  // digits, '@' and 'G' the upper-case letters, '`' and 'g' the lower-case ones.
  for (char c : std::string("gG /:@`x")) EXPECT_FALSE(isHexSymbol(c)) << c;
  EXPECT_FALSE(isHexSymbol(L'А'));       // Cyrillic А, not Latin A
  EXPECT_FALSE(isHexSymbol(L'\xFF10'));  // full-width zero
}

TEST(HexTextTest, StringToArray) {
  struct Case {
    const char* text;
    const char* separators;
    Bytes want;
    bool ok;
  };
  const Case cases[] = {
      {"0A 1b ff", " ", {0x0A, 0x1B, 0xFF}, true},
      {" 0A  1B ", " ", {0x0A, 0x1B}, true},
      {"0a1B", "", {0x0A, 0x1B}, true},
      {"0A1", "", {}, false},
      {"0A 1", " ", {}, false},
      {"0A 123", " ", {}, false},
      {"0G", "", {}, false},
      {"", "", {}, true},
      {"", " ", {}, true},
      {" : ", ": ", {}, true},
      {"de:ad-BE:ef", ":-", {0xDE, 0xAD, 0xBE, 0xEF}, true},
  };
  for (const auto& c : cases) {
    // Starting from the opposite of the expected flag makes a call that never writes it fail the
    // check.
    bool ok = !c.ok;
    EXPECT_EQ(stringToArray(std::string(c.text), c.separators, &ok), c.want) << "'" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    EXPECT_EQ(stringToArray(std::string(c.text), c.separators), c.want) << "null flag: " << c.text;
  }
  bool ok = false;
  EXPECT_EQ(stringToArray(std::wstring(L"00 7f"), L" ", &ok), (Bytes{0x00, 0x7F}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(stringToArray(std::wstring(L"0А"), L"", &ok), Bytes{});  // Cyrillic А
  EXPECT_FALSE(ok);
}

TEST(HexTextTest, ArrayToString) {
  const uint8_t bytes[] = {0x01, 0xAB, 0x00, 0xF0};
  EXPECT_EQ(arrayToString(bytes, 2, L":"), L"01:AB");
  EXPECT_EQ(arrayToString(bytes + 1, 1, L", "), L"AB");
  EXPECT_EQ(arrayToString(bytes, 4, L" "), L"01 AB 00 F0");
  EXPECT_EQ(arrayToString(bytes, 0, L" "), L"");
  // A null pointer wins over the count, so nothing is read even though four bytes are announced.
  EXPECT_EQ(arrayToString(nullptr, 4, L" "), L"");
  EXPECT_EQ(arrayToCString(bytes, 4, ""), "01AB00F0");
  const uint8_t one[] = {0x0F};
  EXPECT_EQ(arrayToCString(one, 1, ", "), "0F");
}

TEST(HexTextTest, BcdBytes) {
  const uint8_t year[] = {0x20, 0x24};
  EXPECT_EQ(bcd_bytes_to_string(year, 2), L"2024");
  const uint8_t notDecimal[] = {0x1A};
  EXPECT_EQ(bcd_bytes_to_string(notDecimal, 1), L"1A");
}

TEST(HexTextTest, PrintableWritesControlBytesAsCodes) {
  const uint8_t bytes[] = {0x41, 0x0D, 0x0A, 0xFF, 0x7F, 0x00, 0x1F, 0x20};
  // The bytes 0x1F and 0x20 sit on either side of the limit, so the first becomes a code and the
  // second the closing space. The escape \x7F ends at the bracket because that is not a
  // hexadecimal digit.
  EXPECT_EQ(printable(bytes, 8, Encodings::Utf8), L"A[0Dh][0Ah][FFh]\x7F[00h][1Fh] ");
  EXPECT_EQ(printable(bytes, 0, Encodings::Utf8), L"");
  EXPECT_EQ(printable(bytes, -1, Encodings::Utf8), L"");
}

TEST(HexTextTest, PrintableDecodesEachByteInTheRegistersCodePage) {
  const uint8_t bytes[] = {0x41, 0x0D, 0x0A, 0xFF};
  EXPECT_EQ(printable(bytes, 4, Encodings::Cp866), L"A[0Dh][0Ah][FFh]");
  const uint8_t cyrillic[] = {0x80, 0xA0};  // А and а in CP866
  EXPECT_EQ(printable(cyrillic, 2, Encodings::Cp866), L"Аа");
  // 0x7F is decoded like any printable byte, never written as a code.
  const uint8_t del[] = {0x7F};
  // The expected text comes from the same decoder, so this checks which branch the byte takes, not
  // what the code page maps it to.
  EXPECT_EQ(printable(del, 1, Encodings::Cp866), Encodings::to_wchar("\x7F", Encodings::Cp866));
}

}  // namespace
}  // namespace Plix10::Utils::StringUtils
