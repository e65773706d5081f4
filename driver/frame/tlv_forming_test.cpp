/*
 * Compares formed records byte by byte with expected hex text. A record is the tag and the value
 * length, two bytes each with the low byte first, followed by the value. The cases cover value
 * kinds, the range of ids that count as tags, empty values, padding and the choice of text
 * encoding.
 */
#include "driver/frame/tlv_forming.h"

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;

// Runs formTLV in CP866 and returns the bytes of its single output. The checks are EXPECT because
// ASSERT needs a function returning void, so an empty output must be handled before values[0] is
// read.
Utils::CmdBuf formed(const OwnedProperties& input) {
  OwnedProperties output;
  formTLV(input, output, Utils::Encodings::Cp866);
  EXPECT_EQ(output.size(), 1u);
  if (output.empty()) return {};
  EXPECT_EQ(output.values[0]->id(), LIBPLIX_PARAM_TAG_VALUE);
  EXPECT_EQ(output.values[0]->type(), Utils::Property::TypeArray);
  return output.values[0]->asArray();
}

TEST(TlvForming, ValueBytesByParameterKind) {
  struct Case {
    const char* name;
    std::function<void(OwnedProperties&)> fill;
    const char* expected;
  };
  // In the first case 1085 is 0x043D, written 3D 04, then come the length 02 00 and the two
  // letters. The double 1.5 becomes 01 0F: one decimal place, then 15.
  const Case kCases[] = {
      {"text", [](OwnedProperties& p) { p.text(1085, L"ab"); }, "3D 04 02 00 61 62"},
      {"cyrillic text in CP866", [](OwnedProperties& p) { p.text(1085, L"Я"); }, "3D 04 01 00 9F"},
      {"integer 0 kept", [](OwnedProperties& p) { p.integer(1199, 0); }, "AF 04 01 00 00"},
      {"integer little-endian", [](OwnedProperties& p) { p.integer(1038, 0x0102); }, "0E 04 02 00 02 01"},
      {"double with fraction", [](OwnedProperties& p) { p.real(1023, 1.5); }, "FF 03 02 00 01 0F"},
      {"whole double", [](OwnedProperties& p) { p.real(1023, 2.0); }, "FF 03 01 00 02"},
      {"boolean", [](OwnedProperties& p) { p.boolean(1001, true); }, "E9 03 01 00 01"},
      {"bytes unchanged", [](OwnedProperties& p) { p.bytes(1162, "00 FF 10"); }, "8A 04 03 00 00 FF 10"},
      {"empty text dropped", [](OwnedProperties& p) { p.text(1085, L""); }, ""},
      {"empty text kept when asked",
       [](OwnedProperties& p) { p.text(1085, L"").boolean(LIBPLIX_PARAM_IGNORE_EMPTY, false); }, "3D 04 00 00"},
      {"tag 0", [](OwnedProperties& p) { p.text(0, L"a"); }, "00 00 01 00 61"},
      {"tag 65535, the last", [](OwnedProperties& p) { p.text(65535, L"a"); }, "FF FF 01 00 61"},
      {"65536 is no tag", [](OwnedProperties& p) { p.text(65536, L"a"); }, ""},
      {"own parameters never encoded",
       [](OwnedProperties& p) { p.text(LIBPLIX_PARAM_TEXT, L"x").integer(65536 + 200, 1); }, ""},
      {"two records in list order", [](OwnedProperties& p) { p.text(1074, L"1").text(1085, L"a").text(1074, L"2"); },
       "32 04 01 00 31 3D 04 01 00 61 32 04 01 00 32"},
      {"nothing at all", [](OwnedProperties&) {}, ""},
  };
  for (const Case& c : kCases) {
    OwnedProperties input;
    c.fill(input);
    EXPECT_BYTES(formed(input), c.expected) << c.name;
  }
}

// Ten characters go in, but the length is 0C, twelve: two spaces (20) are added at the end for tag
// 1018.
TEST(TlvForming, FixedWidthTagIsPadded) {
  OwnedProperties input;
  input.text(1018, L"1234567890");
  const Utils::CmdBuf record = formed(input);
  EXPECT_BYTES(record, "FA 03 0C 00 31 32 33 34 35 36 37 38 39 30 20 20");
}

// The same letter takes one byte, 9F, in CP866 and two in UTF-8, so the length field changes with
// the encoding as well.
TEST(TlvForming, AttributeEncodingIsTheDevicesOwn) {
  OwnedProperties input, output;
  input.text(1085, L"Я");
  formTLV(input, output, Utils::Encodings::Utf8);
  EXPECT_BYTES(output.values[0]->asArray(), "3D 04 02 00 D0 AF");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
