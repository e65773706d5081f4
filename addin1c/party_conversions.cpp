/*
 * Turns attributes of parsed XML elements into small JSON objects. The converters start from a
 * null Json::Value and hand plain attributes to copyAttribute, which reads with an empty default
 * and stores through setJsonValue. They accept a null element; the customer's object can still get
 * a member then, from the contacts.
 */
#include "addin1c/party_conversions.h"

#include <tinyxml2.h>

#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Texts pass as they stand: the register and the tax service judge them.
void copyAttribute(Json::Value& object, const char* member, const tinyxml2::XMLElement* element,
                   const char* attribute) {
  setJsonValue(object, member, safeAttribute(element, attribute, ""));
}

}  // namespace

Json::Value clientDataToJson(const tinyxml2::XMLElement* customerDetail, const std::string& email,
                             const std::string& phone) {
  Json::Value result;
  if (customerDetail) {
    copyAttribute(result, "name", customerDetail, "Info");
    copyAttribute(result, "vatin", customerDetail, "INN");
    std::string birthDate = safeAttribute(customerDetail, "DateOfBirth", "");
    // An absent date never reaches dateToStr, which throws on text of another form; "1.2.1990"
    // comes out as "01.02.1990".
    if (!birthDate.empty()) setJsonValue(result, "birthDate", dateToStr(birthDate, "%d.%m.%Y"));
    copyAttribute(result, "citizenship", customerDetail, "Citizenship");
    copyAttribute(result, "identityDocumentCode", customerDetail, "DocumentTypeCode");
    copyAttribute(result, "identityDocumentData", customerDetail, "DocumentData");
    copyAttribute(result, "address", customerDetail, "Address");
  }
  setJsonValue(result, "emailOrPhone", phone.empty() ? email : phone);
  return result;
}

Json::Value operatorToJson(const tinyxml2::XMLElement* element) {
  Json::Value result;
  if (!element) return result;
  copyAttribute(result, "name", element, "CashierName");
  copyAttribute(result, "vatin", element, "CashierINN");
  return result;
}

Json::Value userAttributeToJson(const tinyxml2::XMLElement* userAttribute) {
  Json::Value result;
  if (!userAttribute) return result;
  // Set before the attributes, so an element without Name and Value still gives an object, not
  // null.
  result["type"] = "userAttribute";
  copyAttribute(result, "name", userAttribute, "Name");
  copyAttribute(result, "value", userAttribute, "Value");
  return result;
}

}  // namespace Quen::Component1C::FiscalPrinter
