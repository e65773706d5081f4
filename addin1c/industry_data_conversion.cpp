/*
 * Turns elements of the 1C exchange XML into JSON for the driver's tasks. The converters read
 * attributes as text and write a member only when there is a value. Results for industry and
 * operational data start as null and become an object or a list with the first thing written, so
 * null means nothing was given. Electronic payments start as a list and stay one.
 */
#include "addin1c/industry_data_conversion.h"

#include <cstring>
#include <string>

#include <tinyxml2.h>

#include "addin1c/attribute_copy.h"
#include "addin1c/number.h"
#include "addin1c/numbers_as_text.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Identifiers and payment methods that are no numbers become 0: the driver
// and the register judge them, not the add-in.
void copyInteger(Json::Value& object, const char* member, const tinyxml2::XMLElement* element, const char* attribute) {
  // An absent attribute reads as empty and writes no member, while unreadable text writes 0;
  // "12ab" gives 12.
  std::string text = safeAttribute(element, attribute, "");
  if (!text.empty()) object[member] = Utils::toInteger<int>(text, nullptr);
}

bool isEmpty(const Json::Value& value) { return value.isNull() || (value.isObject() && value.empty()); }

}  // namespace

Json::Value industryDataToJson(const tinyxml2::XMLElement* industryAttribute) {
  Json::Value result;
  if (!industryAttribute) return result;
  copyAttribute(result, "fois", industryAttribute, "IdentifierFOIV");
  std::string date = safeAttribute(industryAttribute, "DocumentDate", "");
  // An empty date is left out before dateToStr sees it; "5.3.2021" becomes "2021.03.05".
  if (!date.empty()) setJsonValue(result, "date", dateToStr(date, "%Y.%m.%d"));
  copyAttribute(result, "number", industryAttribute, "DocumentNumber");
  copyAttribute(result, "industryAttribute", industryAttribute, "AttributeValue");
  return result;
}

Json::Value industriesDataToJson(const tinyxml2::XMLElement* firstIndustryAttribute) {
  Json::Value result;
  for (const auto* element = firstIndustryAttribute; element;
       element = element->NextSiblingElement("IndustryAttribute")) {
    Json::Value industry = industryDataToJson(element);
    // The first append turns the null result into a list. A bad date in a later element throws out
    // of the loop, so no partial list is returned.
    if (!isEmpty(industry)) result.append(industry);
  }
  return result;
}

Json::Value operationalDataToJson(const tinyxml2::XMLElement* operationalAttribute) {
  Json::Value result;
  if (!operationalAttribute) return result;
  // An empty DateTime passes through the conversion without an error and writes no member.
  setJsonValue(result, "dateTime",
               dateTimeToStr(safeAttribute(operationalAttribute, "DateTime", ""), "%Y.%m.%d %H:%M:%S"));
  copyInteger(result, "id", operationalAttribute, "OperationID");
  copyAttribute(result, "data", operationalAttribute, "OperationData");
  return result;
}

Json::Value electronicPaymentInfoToJson(const tinyxml2::XMLElement& electronicPaymentInfo) {
  Json::Value result(Json::arrayValue);
  for (const auto* payment = electronicPaymentInfo.FirstChildElement(); payment;
       payment = payment->NextSiblingElement()) {
    if (std::strcmp(payment->Name(), "ElectronicPayment") != 0) continue;
    // Created as an object so that a payment without attributes is appended as {} and not as null.
    Json::Value item(Json::objectValue);
    std::string amount = safeAttribute(payment, "Amount", "");
    // The decimal sign is a point: "10.25" gives 10.25, while "10,25" gives 0.
    if (!amount.empty()) item["sum"] = Utils::Number::fromString(amount).toDouble();
    copyInteger(item, "paymentMethod", payment, "PaymentMethod");
    copyAttribute(item, "electronicallyId", payment, "Identifiers");
    copyAttribute(item, "electronicallyAddInfo", payment, "AdditionalInformation");
    result.append(item);
  }
  return result;
}

}  // namespace Quen::Component1C::FiscalPrinter
