/*
 * Runs byte values through the array property classes and compares the conversions with fixed
 * results. A table drives the main test: make builds the sub-type a row names, and the row holds
 * the expected integer, time, double, bool, texts and number. Separate tests cover where log text
 * is cut and what the constructors do with a zero or negative length or missing data.
 */
#include "driver/params/array_property.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "driver/params/property_test_util.h"

namespace Plix10::Utils {
namespace {

using TestUtil::bytesOf;
using TestUtil::hex;

// Returns the chosen class through the base, so the table test reaches the overrides by virtual
// calls. Numbers outside 0 to 5 give CommandResultProperty, the class for 6.
std::unique_ptr<BaseArrayProperty> make(int subType, const std::vector<uint8_t>& bytes) {
  const uint8_t* data = bytes.data();
  const int32_t n = static_cast<int32_t>(bytes.size());
  switch (subType) {
    case 0:
      return std::make_unique<ArrayProperty>(1, data, n);
    case 1:
      return std::make_unique<FNArrayProperty>(1, data, n);
    case 2:
      return std::make_unique<Quen2FNArrayProperty>(1, data, n);
    case 3:
      return std::make_unique<VLNProperty>(1, data, n);
    case 4:
      return std::make_unique<MACProperty>(1, data, n);
    case 5:
      return std::make_unique<ScriptResultProperty>(1, data, n);
    default:
      return std::make_unique<CommandResultProperty>(1, data, n);
  }
}

// One input with its expected readings. The bytes are spaced hexadecimal text, also compared with
// what asArray gives back, and an empty string means no bytes.
struct Row {
  int subType;
  const char* bytes;
  uint32_t asInteger;
  time_t asTime_t;
  double asDouble;
  bool asBool;
  const wchar_t* asString;
  const wchar_t* printableText;
  const char* number;
};

// The row 00 00 00 00 01 shows the readings parting: the integer takes the first four bytes and is
// 0, so the bool is false, while the double skips the scale byte and reads 0x01000000 = 16777216.
// For sub-type 6 the text 4294967296 is too large for 32 bits and gives 0, yet it fits the time
// and the double.
TEST(ArrayPropertyTest, EverySubTypeConvertsToEveryKind) {
  // "31 32" is the CP866 text 12 and, as FVLN, 50 with 49 decimal places;
  // "8A A0" is Ка.
  const Row kRows[] = {
      {0, "", 0, 0, 0.0, false, L"", L"", "NaN"},
      {0, "01 02 03 04 05 06", 67305985u, 67305985, 2585395277.0, true, L"01 02 03 04 05 06", L"01 02 03 04 05 06",
       "NaN"},
      {0, "02 93 1C", 0x1C9302u, 0x1C9302, 73.15, true, L"02 93 1C", L"02 93 1C", "NaN"},
      {0, "00 05", 0x0500u, 0x0500, 5.0, true, L"00 05", L"00 05", "NaN"},
      {0, "02", 2, 2, 0.0, true, L"02", L"02", "2"},
      {0, "12", 0x12, 0x12, 0.0, true, L"12", L"12", "12"},
      {0, "00 00 00 00 01", 0, 0, 16777216.0, false, L"00 00 00 00 01", L"00 00 00 00 01", "NaN"},
      {1, "31 32", 0x3231u, 0x3231, 50e-49, true, L"12", L"31 32", "12"},
      {1, "8A A0", 0xA08Au, 0xA08A, 160e-138, true, L"Ка", L"8A A0", "NaN"},
      {2, "31 32", 0x3231u, 0x3231, 50e-49, true, L"12", L"31 32", "12"},
      {3, "10 27", 10000u, 10000, 100.0, true, L"\x10'", L"10 27", "NaN"},
      {3, "93 1C", 0x1C93u, 0x1C93, 73.15, true, L"\x423\x1C", L"93 1C", "NaN"},
      {3, "", 0, 0, 0.0, false, L"", L"", "NaN"},
      {4, "00 1A 2B 3C 4D 5E", 0x3C2B1A00u, 0x3C2B1A00, 405022714650.0, true, L"00:1A:2B:3C:4D:5E",
       L"00 1A 2B 3C 4D 5E", "NaN"},
      {4, "00 1A", 0x1A00u, 0x1A00, 26.0, true, L"00:1A", L"00 1A", "NaN"},
      {4, "", 0, 0, 0.0, false, L"", L"", "NaN"},
      {5, "31 32", 0x3231u, 0x3231, 50e-49, true, L"12", L"31 32", "12"},
      {6, "30 30 31 32", 12, 12, 12.0, true, L"0012", L"0012", "12"},
      {6, "31 32 2E 35", 0, 0, 12.5, false, L"12.5", L"12.5", "12.5"},
      {6, "34 32 20", 0, 0, 0.0, false, L"42 ", L"42 ", "NaN"},
      {6, "20 34 32", 42, 42, 0.0, true, L" 42", L" 42", "NaN"},
      {6, "2D 35", 4294967291u, -5, -5.0, true, L"-5", L"-5", "-5"},
      {6, "61 62 63", 0, 0, 0.0, false, L"abc", L"abc", "NaN"},
      {6, "34 32 39 34 39 36 37 32 39 36", 0, 4294967296, 4294967296.0, false, L"4294967296", L"4294967296",
       "4294967296"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.subType) + ": " + row.bytes);
    const std::vector<uint8_t> bytes = *row.bytes ? bytesOf(row.bytes) : std::vector<uint8_t>();
    auto p = make(row.subType, bytes);
    EXPECT_EQ(p->type(), 4);
    EXPECT_EQ(p->subType(), row.subType);
    EXPECT_EQ(p->size(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(p->asInteger(), row.asInteger);
    EXPECT_EQ(p->asTime_t(), row.asTime_t);
    EXPECT_DOUBLE_EQ(p->asDouble(), row.asDouble);
    EXPECT_EQ(p->asBool(), row.asBool);
    EXPECT_EQ(p->asString(), row.asString);
    EXPECT_EQ(p->printableText(), row.printableText);
    EXPECT_EQ(p->asNumber().toString(), row.number);
    EXPECT_EQ(hex(p->asArray()), row.bytes);
    EXPECT_EQ(p->getArray(), bytes);
    std::unique_ptr<Property> copy(p->copy());
    // Comparing sub-types would expose a class that inherits its parent's copy, such as a
    // VLNProperty copied as an FNArrayProperty.
    EXPECT_EQ(copy->subType(), row.subType);
    EXPECT_EQ(copy->asString(), p->asString());
  }
}

TEST(ArrayPropertyTest, LongValuesInTheLog) {
  std::vector<uint8_t> bytes(129);
  // Byte i holds i, so the text shows where it was cut: 7F is the 128th byte and 80 the 129th.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  ArrayProperty plain(1, bytes.data(), 129);
  const std::wstring shown = plain.printableText();
  // 128 bytes take two digits each with 127 spaces between, 383 characters, and " ..." adds 4.
  EXPECT_EQ(shown.size(), 128u * 3 - 1 + 4);
  EXPECT_EQ(shown.substr(shown.size() - 9), L"7E 7F ...");
  EXPECT_EQ(plain.asString().substr(plain.asString().size() - 5), L"7F 80");
  const std::wstring whole = Quen2FNArrayProperty(1, bytes.data(), 129).printableText();
  EXPECT_EQ(whole, plain.asString());

  // Exactly 128 bytes is the greatest length shown without the mark.
  std::vector<uint8_t> exactly(128, 0xAB);
  EXPECT_EQ(ArrayProperty(1, exactly.data(), 128).printableText().find(L"..."), std::wstring::npos);

  std::vector<uint8_t> big(300, 0x5A);
  EXPECT_EQ(ArrayProperty(1, big.data(), 300).asArray().size(), 300u);
}

TEST(ArrayPropertyTest, ConstructionForms) {
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(ArrayProperty(1, data, 0).size(), 0);
  EXPECT_EQ(ArrayProperty(1, data, -5).size(), 0);
  EXPECT_EQ(ArrayProperty(1, nullptr, 3).size(), 0);
  ArrayProperty fromBuf(7, CmdBuf(data, 3), false, true);
  EXPECT_EQ(fromBuf.size(), 3);
  EXPECT_EQ(fromBuf.id(), 7);
  EXPECT_FALSE(fromBuf.isPrintable());
  EXPECT_TRUE(fromBuf.isUser());
  uint8_t out[2] = {0, 0};
  // Returns the full length 3 although only two bytes fit, so a caller can tell that the buffer
  // was too small.
  EXPECT_EQ(fromBuf.asArray(out, 2), 3);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(ArrayProperty(1, nullptr, 0).asArray(out, 2), 0);
}

}  // namespace
}  // namespace Plix10::Utils
