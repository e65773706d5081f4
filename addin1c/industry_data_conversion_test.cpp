/*
 * Runs the converters on small XML snippets and compares the whole JSON result with the expected
 * text, so an extra member fails as surely as a missing one. A null result is written as "null" in
 * the tables, which keeps it apart from an empty list or object.
 */
#include "addin1c/industry_data_conversion.h"

#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/conversion_test_support.h"
#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

using Testing::parsed;

// Owns the parsed document for the length of a test, because the elements handed to the converters
// live inside it.
class BlockTest : public ::testing::Test {
 protected:
  // The first child of the snippet's root named so, or none.
  const tinyxml2::XMLElement* child(const std::string& xml, const char* name) {
    // The added root lets a snippet hold several siblings or nothing at all. Each Parse discards
    // the previous document, so an element from an earlier call must not be used after the next
    // one.
    m_document.Parse(("<Root>" + xml + "</Root>").c_str());
    return m_document.FirstChildElement("Root")->FirstChildElement(name);
  }
  tinyxml2::XMLDocument m_document;
};

TEST_F(BlockTest, IndustryAttributesAsAList) {
  struct Case {
    const char* xml;
    const char* expected;
  } cases[] = {
      {"<Other/>", "null"},
      {R"(<IndustryAttribute IdentifierFOIV="001" DocumentDate="5.3.2021" DocumentNumber="12/45"
                             AttributeValue="знач"/>)",
       R"([{"fois":"001","date":"2021.03.05","number":"12/45","industryAttribute":"знач"}])"},
      // Empty ones drop out; other elements between them are passed over.
      {R"(<IndustryAttribute IdentifierFOIV="001"/><Other IdentifierFOIV="x"/><IndustryAttribute/>
          <IndustryAttribute DocumentDate="" AttributeValue=""/><IndustryAttribute DocumentNumber="3"/>)",
       R"([{"fois":"001"},{"number":"3"}])"},
      {"<IndustryAttribute/>", "null"},
  };
  // With no matching element child() gives a null pointer, which the converter must take as an
  // empty list of attributes.
  for (const Case& c : cases)
    EXPECT_EQ(industriesDataToJson(child(c.xml, "IndustryAttribute")), parsed(c.expected)) << c.xml;
  EXPECT_TRUE(industryDataToJson(nullptr).isNull());
}

// The first industry case puts the bad date in the second element, so the error has to come out of
// the list conversion even after a valid entry was collected.
TEST_F(BlockTest, BadDatesAreError999) {
  struct Case {
    const char* xml;
    const char* name;
    const wchar_t* text;
  } cases[] = {
      {R"(<IndustryAttribute IdentifierFOIV="1"/><IndustryAttribute DocumentDate="2021-03-05"/>)", "IndustryAttribute",
       L"Ошибка в формате даты"},
      {R"(<OperationalAttribute DateTime="05.03.2021"/>)", "OperationalAttribute", L"Ошибка в формате даты и времени"},
  };
  for (const Case& c : cases) {
    const auto* element = child(c.xml, c.name);
    try {
      if (std::string(c.name) == "IndustryAttribute")
        industriesDataToJson(element);
      else
        operationalDataToJson(element);
      // Reached only when the conversion returned without throwing; otherwise the case would pass
      // unnoticed.
      ADD_FAILURE() << c.xml;
    } catch (const Errors::RegularErrorException& e) {
      EXPECT_EQ(e.code(), 999);
      EXPECT_EQ(e.description(), c.text);
    }
  }
}

// Separates an identifier that is absent or empty, which writes nothing, from one that is no
// number, which writes 0.
TEST_F(BlockTest, OperationalAttribute) {
  struct Case {
    const char* xml;
    const char* expected;
  } cases[] = {
      {"", "null"},
      {"<OperationalAttribute/>", "null"},
      {R"(<OperationalAttribute DateTime="2021-03-05T10:20:30" OperationID="17" OperationData="данные"/>)",
       R"({"dateTime":"2021.03.05 10:20:30","id":17,"data":"данные"})"},
      {R"(<OperationalAttribute OperationID="abc"/>)", R"({"id":0})"},
      {R"(<OperationalAttribute OperationID="12ab" OperationData=""/>)", R"({"id":12})"},
      {R"(<OperationalAttribute OperationID=""/>)", "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(operationalDataToJson(child(c.xml, "OperationalAttribute")), parsed(c.expected)) << c.xml;
}

// A payment without attributes keeps its place as {}, while elements of other names leave no
// trace, even with an Amount.
TEST_F(BlockTest, ElectronicPaymentsAlwaysAList) {
  struct Case {
    const char* xml;
    const char* expected;
  } cases[] = {
      {"<ElectronicPaymentInfo/>", "[]"},
      {"<ElectronicPaymentInfo><Other Amount=\"1\"/></ElectronicPaymentInfo>", "[]"},
      {R"(<ElectronicPaymentInfo>
            <ElectronicPayment Amount="10.25" PaymentMethod="2" Identifiers="id-1" AdditionalInformation="доп"/>
            <Other Amount="3"/>
            <ElectronicPayment/>
            <ElectronicPayment Amount="10,25" PaymentMethod="x"/>
          </ElectronicPaymentInfo>)",
       R"([{"sum":10.25,"paymentMethod":2,"electronicallyId":"id-1","electronicallyAddInfo":"доп"},{},
           {"sum":0.0,"paymentMethod":0}])"},
  };
  for (const Case& c : cases) {
    // Parsed without the added root, since the converter takes the enclosing element itself and
    // walks its children.
    m_document.Parse(c.xml);
    EXPECT_EQ(electronicPaymentInfoToJson(*m_document.FirstChildElement()), parsed(c.expected)) << c.xml;
  }
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
