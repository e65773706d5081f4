/*
 * Checks both productCodeToJson overloads against each other's differences: decoded or raw text,
 * the order of kinds, and what happens to a position that already holds data. Each case is written
 * as attribute text, which the fixture parses into a one-element document and passes to the
 * conversion. Expected results are given as JSON text, except in the pair test, where the result
 * for one kind alone serves as the expectation.
 */
#include "addin1c/product_code_conversion.h"

#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/conversion_test_support.h"
#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

using Testing::parsed;

class ProductCodeTest : public ::testing::Test {
 protected:
  // The returned pointer belongs to m_document, and the next call parses into the same document
  // and so invalidates it. Finish with one element before asking for another.
  const tinyxml2::XMLElement* element(const std::string& attributes) {
    m_document.Parse(("<GoodCodeData " + attributes + "/>").c_str());
    return m_document.FirstChildElement("GoodCodeData");
  }
  // Runs both overloads on the same parsed element. The position starts as an empty object, so the
  // comparison also shows that the in-place form adds nothing beyond the expected member. The
  // attribute text is printed on failure to tell which case of a loop broke.
  void expectBothForms(const std::string& attributes, const char* objectForm, const char* inPlace) {
    const auto* codes = element(attributes);
    EXPECT_EQ(productCodeToJson(codes), parsed(objectForm)) << attributes;
    Json::Value position(Json::objectValue);
    productCodeToJson(position, codes);
    EXPECT_EQ(position, parsed(inPlace)) << attributes;
  }
  tinyxml2::XMLDocument m_document;
};

// One row for each kind in the tables. MI is the row where the object form keeps QUJD as it is,
// and where the in-place form uses another member and another field name.
TEST_F(ProductCodeTest, EachKindInBothForms) {
  struct Case {
    const char* attribute;
    const char* objectForm;  // QUJD decodes to ABC
    const char* inPlace;
  } cases[] = {
      {"NotIdentified", R"({"undefined":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"EAN8", R"({"ean8":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"EAN13", R"({"ean13":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"ITF14", R"({"itf14":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"GS1.0", R"({"gs10":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"GS1.M", R"({"gs1m":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"KMK", R"({"short":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"MI", R"({"furs":"QUJD"})", R"({"nomenclatureCode":{"type":"furs","serial":"QUJD"}})"},
      {"EGAIS20", R"({"egais20":"ABC"})", R"({"markingCode":{"type":"egais20","mark":"QUJD"}})"},
      {"EGAIS30", R"({"egais30":"ABC"})", R"({"markingCode":{"type":"egais30","mark":"QUJD"}})"},
      {"F1", R"({"f1":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"F2", R"({"f2":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"F3", R"({"f3":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"F4", R"({"f4":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"F5", R"({"f5":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
      {"F6", R"({"f6":"ABC"})", R"({"markingCode":{"type":"other","mark":"QUJD"}})"},
  };
  for (const Case& c : cases) expectBothForms(std::string(c.attribute) + "=\"QUJD\"", c.objectForm, c.inPlace);
}

// The first two rows write their attributes against the order of at least one table, so taking the
// first attribute in the XML would fail. With EAN13 after GS1.0 both forms still choose EAN13;
// with MI and GS1.M together the two forms choose differently. The value R1M= stops decoding at
// '=' and its three characters give the two bytes GS.
TEST_F(ProductCodeTest, TheFirstKindPresentWinsInEachFormsOwnOrder) {
  struct Case {
    const char* attributes;
    const char* objectForm;
    const char* inPlace;
  } cases[] = {
      {R"(GS1.0="R1M=" EAN13="RUFO")", R"({"ean13":"EAN"})", R"({"markingCode":{"type":"other","mark":"RUFO"}})"},
      // The fur mark is tested after the GS1 kinds in one form and before them in the other.
      {R"(MI="RU-123" GS1.M="R1M=")", R"({"gs1m":"GS"})", R"({"nomenclatureCode":{"type":"furs","serial":"RU-123"}})"},
      // Present but empty counts as absent.
      {R"(EAN8="" EGAIS30="QUJD")", R"({"egais30":"ABC"})", R"({"markingCode":{"type":"egais30","mark":"QUJD"}})"},
  };
  for (const Case& c : cases) expectBothForms(c.attributes, c.objectForm, c.inPlace);
}

// Covers 120 pairs of the 16 kinds for each form. The two arrays repeat the row order of the
// conversion tables by hand, so moving a row there needs the same move here.
TEST_F(ProductCodeTest, EachFormTestsEveryPairOfKindsInItsOwnOrder) {
  const char* const objectOrder[] = {"NotIdentified", "EAN8",    "EAN13", "ITF14", "GS1.0", "GS1.M", "KMK", "MI",
                                     "EGAIS20",       "EGAIS30", "F1",    "F2",    "F3",    "F4",    "F5",  "F6"};
  const char* const inPlaceOrder[] = {"NotIdentified", "EAN8",    "EAN13", "ITF14", "MI", "GS1.0", "GS1.M", "KMK",
                                      "EGAIS20",       "EGAIS30", "F1",    "F2",    "F3", "F4",    "F5",    "F6"};
  // With two kinds present, the later one written first, the result is
  // that of the earlier kind alone. The in-place form keeps the text, so
  // each kind gets a text of its own there.
  const auto attribute = [](const char* kind) { return std::string(kind) + "=\"" + kind + "-QUJD\""; };
  const size_t kinds = std::size(objectOrder);
  for (size_t earlier = 0; earlier < kinds; ++earlier) {
    for (size_t later = earlier + 1; later < kinds; ++later) {
      // Decoding stops at the '-', or earlier at the '.' of the GS1 kinds, yet each decoded kind
      // still yields at least one byte and so a member. F1-QUJD and F2-QUJD both decode to the
      // single byte 0x17, so in this form it is the member name that tells such kinds apart.
      const std::string objectBoth = attribute(objectOrder[later]) + " " + attribute(objectOrder[earlier]);
      // The result is a JSON value that holds its own text, so it outlasts the next element()
      // call, which replaces the parsed document.
      const Json::Value objectAlone = productCodeToJson(element(attribute(objectOrder[earlier])));
      EXPECT_EQ(productCodeToJson(element(objectBoth)), objectAlone) << objectBoth;

      const std::string inPlaceBoth = attribute(inPlaceOrder[later]) + " " + attribute(inPlaceOrder[earlier]);
      Json::Value alone(Json::objectValue);
      productCodeToJson(alone, element(attribute(inPlaceOrder[earlier])));
      Json::Value both(Json::objectValue);
      productCodeToJson(both, element(inPlaceBoth));
      EXPECT_EQ(both, alone) << inPlaceBoth;
    }
  }
}

// Follows the edge cases of decode64 through the conversion. In QUJD!RUZH the second group is lost
// because decoding ends at '!', and QUJ gives two bytes from three characters. A value that starts
// with '=' is present but yields no bytes, so the result is null and no exception is thrown.
TEST_F(ProductCodeTest, TheObjectFormKeepsWhatDecodesAndDropsWhatDoesNot) {
  struct Case {
    const char* value;
    const char* want;  // null: no member
  } cases[] = {
      {"QUJD", "ABC"}, {"QUJD!RUZH", "ABC"}, {"QUJ", "AB"}, {"QUJD RUZH", "ABC"}, {"=QUJD", nullptr}, {"!", nullptr},
  };
  for (const Case& c : cases) {
    Json::Value result = productCodeToJson(element(std::string("EAN8=\"") + c.value + "\""));
    if (c.want)
      EXPECT_EQ(result, parsed(std::string(R"({"ean8":")") + c.want + "\"}")) << c.value;
    else
      EXPECT_TRUE(result.isNull()) << c.value;
  }
}

TEST_F(ProductCodeTest, NoKindPresentIsError192AndLeavesThePositionAlone) {
  // The second text has two known kinds that are empty and an unknown name with a value; neither
  // counts as a kind present.
  for (const char* attributes : {"", R"(EAN13="" MI="" Other="QUJD")"}) {
    const auto* codes = element(attributes);
    // Caught by hand because the code and the description are checked too; ADD_FAILURE reports the
    // case where nothing is thrown.
    try {
      productCodeToJson(codes);
      ADD_FAILURE() << attributes;
    } catch (const Errors::RegularErrorException& e) {
      EXPECT_EQ(e.code(), 192);
      EXPECT_EQ(e.description(), L"Неподдерживаемый тип кода товара");
    }
    // Starts with a marking code in place, so a write or removal made before the throw would show
    // in the comparison.
    Json::Value position = parsed(R"({"markingCode":{"type":"other","mark":"KM"}})");
    const Json::Value before = position;
    EXPECT_THROW(productCodeToJson(position, codes), Errors::RegularErrorException) << attributes;
    EXPECT_EQ(position, before);
  }
}

// A missing element is not an error, unlike an element without a known kind, which throws.
TEST_F(ProductCodeTest, WithoutTheElementNothingIsWritten) {
  EXPECT_TRUE(productCodeToJson(nullptr).isNull());
  Json::Value position = parsed(R"({"type":"position"})");
  productCodeToJson(position, nullptr);
  EXPECT_EQ(position, parsed(R"({"type":"position"})"));
}

TEST_F(ProductCodeTest, TheInPlaceFormReplacesAnEarlierMarkingCodeButAFurMarkKeepsIt) {
  Json::Value position = parsed(R"({"markingCode":{"type":"other","mark":"FROM-POSITION"}})");
  productCodeToJson(position, element(R"(EGAIS20="QUJD")"));
  EXPECT_EQ(position, parsed(R"({"markingCode":{"type":"egais20","mark":"QUJD"}})"));

  // Set afresh because the first conversion replaced the marking code. MI writes to
  // nomenclatureCode, so both members end up side by side.
  position = parsed(R"({"markingCode":{"type":"other","mark":"FROM-POSITION"}})");
  productCodeToJson(position, element(R"(MI="RU-1")"));
  EXPECT_EQ(position, parsed(R"({"markingCode":{"type":"other","mark":"FROM-POSITION"},
                                   "nomenclatureCode":{"type":"furs","serial":"RU-1"}})"));
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
