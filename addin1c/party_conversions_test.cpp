/*
 * Checks the converters with XML snippets and the JSON they must give. A Snippet parses the text
 * and hands out its first element, parsed() reads the expected side, and the two are compared as
 * JSON values, so member order and spacing do not matter. A malformed birth date is checked apart,
 * as an exception.
 */
#include "addin1c/party_conversions.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

// The text "null" reads as a null value, equal to a Json::Value that never got a member.
Json::Value parsed(const char* text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// The first element of the snippet, or none for an empty snippet.
struct Snippet {
  explicit Snippet(const char* xml) { document.Parse(xml); }
  // The element belongs to document, so the Snippet must outlive the pointer.
  const tinyxml2::XMLElement* element() const { return document.FirstChildElement(); }
  tinyxml2::XMLDocument document;
};

// Empty attributes must vanish rather than appear as empty strings, while the blanks in " 7700 "
// must survive.
TEST(PartyConversionsTest, CustomerObjectFromDetailAndContacts) {
  struct Case {
    const char* xml;
    const char* email;
    const char* phone;
    const char* expected;  // "null" for no object
  } cases[] = {
      {"", "a@b.ru", "+79001234567", R"({"emailOrPhone":"+79001234567"})"},
      {"", "a@b.ru", "", R"({"emailOrPhone":"a@b.ru"})"},
      {"", "", "", "null"},
      {"<CustomerDetail/>", "", "", "null"},
      {R"(<CustomerDetail Info="" INN="" Address=""/>)", "", "", "null"},
      {R"(<CustomerDetail DateOfBirth="1.2.1990"/>)", "", "", R"({"birthDate":"01.02.1990"})"},
      {R"(<CustomerDetail Info="Иванов" INN=" 7700 " DateOfBirth="31.12.2001" Citizenship="643"
           DocumentTypeCode="21" DocumentData="4500 123456" Address="Москва"/>)",
       "a@b.ru", "",
       R"({"name":"Иванов","vatin":" 7700 ","birthDate":"31.12.2001","citizenship":"643",
           "identityDocumentCode":"21","identityDocumentData":"4500 123456","address":"Москва",
           "emailOrPhone":"a@b.ru"})"},
  };
  for (const Case& c : cases) {
    Snippet snippet(c.xml);
    EXPECT_EQ(clientDataToJson(snippet.element(), c.email, c.phone), parsed(c.expected)) << c.xml;
  }
}

TEST(PartyConversionsTest, BirthDateOtherThanDayMonthYearIsRefused) {
  Snippet snippet(R"(<CustomerDetail Info="x" DateOfBirth="1990-02-01"/>)");
  try {
    clientDataToJson(snippet.element(), "", "");
    // Reached when no exception came; without it a silent return would pass the test.
    FAIL() << "no error";
  } catch (const Errors::RegularErrorException& e) {
    EXPECT_EQ(e.code(), 999);
    EXPECT_EQ(e.description(), L"Ошибка в формате даты");
  }
}

// Both functions read the same element. Without cashier attributes the operator is null, while the
// user attribute keeps its type as long as an element exists.
TEST(PartyConversionsTest, OperatorAndUserAttribute) {
  struct Case {
    const char* xml;
    const char* operatorJson;
    const char* attributeJson;
  } cases[] = {
      {"", "null", "null"},
      {"<Parameters/>", "null", R"({"type":"userAttribute"})"},
      {R"(<Parameters CashierName="Кассир" CashierINN=""/>)", R"({"name":"Кассир"})", R"({"type":"userAttribute"})"},
      {R"(<Parameters CashierINN="123"/>)", R"({"vatin":"123"})", R"({"type":"userAttribute"})"},
      {R"(<Parameters CashierName="К" CashierINN="1" Name="n" Value="v"/>)", R"({"name":"К","vatin":"1"})",
       R"({"type":"userAttribute","name":"n","value":"v"})"},
  };
  for (const Case& c : cases) {
    Snippet snippet(c.xml);
    EXPECT_EQ(operatorToJson(snippet.element()), parsed(c.operatorJson)) << c.xml;
    EXPECT_EQ(userAttributeToJson(snippet.element()), parsed(c.attributeJson)) << c.xml;
  }
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
