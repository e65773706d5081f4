/*
 * Tests both tag operations through parameter lists, as a caller would use them. Tag descriptions
 * are compared field by field, including the order of the output. Conversions are judged by what
 * the getters of the resulting property return, and missing inputs by the error code and text.
 */
#include "driver/frame/tag_value_conversion.h"

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;

TEST(TagValueConversion, TagInfoRows) {
  struct Case {
    int32_t tag;
    const wchar_t* name;
    uint32_t type;
    bool complex;
    bool repeatable;
  };
  // 1162 and 1163 share a name but differ in type, so the name alone does not identify a tag. The
  // last five rows are unknown numbers and expect the default row.
  const Case kCases[] = {
      {1008, L"Телефон или электронный адрес покупателя", 1, false, false},
      {1059, L"Предмет расчета", 0, true, true},
      {1023, L"Количество предмета расчета", 3, false, false},
      {1213, L"Ресурс ключей ФП", 7, false, false},
      {1012, L"Дата, время", 9, false, false},
      {1163, L"Код товара", 0, true, false},
      {1162, L"Код товара", 2, false, false},
      {0, L"", 2, false, false},
      {1000, L"", 2, false, false},
      {1003, L"", 2, false, false},
      {3000, L"", 2, false, false},
      {-1, L"", 2, false, false},
  };
  for (const Case& c : kCases) {
    OwnedProperties input, output;
    // -1 travels as 0xFFFFFFFF and must be read back as -1 by the operation.
    input.integer(LIBPLIX_PARAM_TAG_NUMBER, static_cast<uint32_t>(c.tag));
    tagInfo(input, output);
    ASSERT_EQ(output.size(), 4u) << c.tag;
    EXPECT_EQ(output.values[0]->id(), LIBPLIX_PARAM_TAG_NAME);
    EXPECT_EQ(output.values[0]->asString(), c.name) << c.tag;
    EXPECT_EQ(output.values[1]->id(), LIBPLIX_PARAM_TAG_TYPE);
    EXPECT_EQ(output.values[1]->asInteger(), c.type) << c.tag;
    EXPECT_EQ(output.values[2]->id(), LIBPLIX_PARAM_TAG_IS_COMPLEX);
    EXPECT_EQ(output.values[2]->asBool(), c.complex) << c.tag;
    EXPECT_EQ(output.values[3]->id(), LIBPLIX_PARAM_TAG_IS_REPEATABLE);
    EXPECT_EQ(output.values[3]->asBool(), c.repeatable) << c.tag;
    for (const Utils::Property* p : output) {
      EXPECT_TRUE(p->isPrintable());
      EXPECT_FALSE(p->isUser());
    }
  }
}

TEST(TagValueConversion, TagInfoNeedsANumber) {
  OwnedProperties input, output;
  // A different parameter is present, so the error must come from looking for the id and not from
  // an empty list.
  input.integer(LIBPLIX_PARAM_TAG_TYPE, 1);
  EXPECT_DRIVER_ERROR(tagInfo(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_TAG_NUMBER"));
  EXPECT_TRUE(output.empty());
}

// Converts one value and returns the property it produced. The reference points into the caller's
// output, which must outlive it and must start empty, as exactly one element is expected.
const Utils::Property& converted(OwnedProperties& output, uint32_t type, const std::string& hexBytes) {
  OwnedProperties input;
  input.bytes(LIBPLIX_PARAM_TAG_VALUE, hexBytes).integer(LIBPLIX_PARAM_TAG_TYPE, type);
  utilConvertTagValue(input, output);
  EXPECT_EQ(output.size(), 1u);
  EXPECT_EQ(output.values.back()->id(), LIBPLIX_PARAM_TAG_VALUE);
  return *output.values.back();
}

TEST(TagValueConversion, ReadingsOfConvertedValues) {
  {
    OwnedProperties out;
    // Little-endian bytes 10 27 are 0x2710, or 10000. The integer getter returns that, and the
    // double getter takes the last two digits as decimals: 100.00.
    const Utils::Property& v = converted(out, 6, "10 27");
    EXPECT_EQ(v.subType(), 3);  // VLN
    EXPECT_DOUBLE_EQ(v.asDouble(), 100.00);
    EXPECT_EQ(v.asInteger(), 10000u);
  }
  {
    OwnedProperties out;
    // A VLN with no bytes is zero, not an error.
    EXPECT_DOUBLE_EQ(converted(out, 6, "").asDouble(), 0.0);
  }
  {
    OwnedProperties out;
    // The first byte gives the number of decimals, 2; the rest, 39 30, is 0x3039 or 12345, hence
    // 123.45.
    const Utils::Property& v = converted(out, 3, "02 39 30");
    EXPECT_EQ(v.subType(), 1);  // fiscal-storage array
    EXPECT_DOUBLE_EQ(v.asDouble(), 123.45);
  }
  {
    OwnedProperties out;
    EXPECT_EQ(converted(out, 8, "39 30 00 00").asInteger(), 12345u);
  }
  {
    OwnedProperties out;
    // 00 E1 F5 05 is 0x05F5E100, or 100000000 seconds.
    EXPECT_EQ(converted(out, 9, "00 E1 F5 05").asTime_t(), 100000000);
  }
  {
    OwnedProperties out;
    EXPECT_TRUE(converted(out, 10, "01").asBool());
  }
  {
    OwnedProperties out;
    // The bytes are text in code page 866. The array case below passes the same bytes and gets
    // them back undecoded.
    EXPECT_EQ(converted(out, 1, "8F E0 A8 A2 A5 E2").asString(), L"Привет");
  }
  {
    OwnedProperties out;
    EXPECT_BYTES(converted(out, 2, "8F E0 A8 A2 A5 E2").asArray(), "8F E0 A8 A2 A5 E2");
  }
  {
    OwnedProperties out;
    // No tag type has the code 42; the bytes still come back in an array property.
    const Utils::Property& v = converted(out, 42, "01 02");
    EXPECT_EQ(v.subType(), 1);
    EXPECT_BYTES(v.asArray(), "01 02");
  }
}

TEST(TagValueConversion, MissingParameters) {
  {
    OwnedProperties input, output;
    EXPECT_DRIVER_ERROR(utilConvertTagValue(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_TAG_VALUE"));
  }
  {
    OwnedProperties input, output;
    input.integer(LIBPLIX_PARAM_TAG_TYPE, 6);
    EXPECT_DRIVER_ERROR(utilConvertTagValue(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_TAG_VALUE"));
  }
  {
    OwnedProperties input, output;
    input.bytes(LIBPLIX_PARAM_TAG_VALUE, "01");
    EXPECT_DRIVER_ERROR(utilConvertTagValue(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_TAG_TYPE"));
    EXPECT_TRUE(output.empty());
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
