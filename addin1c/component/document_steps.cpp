/*
 * Fills the parts of a receipt task's JSON that come from attributes of the host's XML, and reads
 * the fiscal numbers back from the result of running it. The write functions set members of the
 * task they are given and the append functions extend a separate item list, which writeItems then
 * puts into the task. runDocument sends the finished task and hands its result straight to
 * readDocumentOutputs. Nothing is remembered between calls, so whatever one step needs has to be
 * in its arguments.
 */
#include "addin1c/component/document_steps.h"

#include <map>

#include <tinyxml2.h>

#include "addin1c/component/method_steps.h"
#include "addin1c/device_settings.h"
#include "addin1c/number.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/party_conversions.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

void writeReceiptFlags(Json::Value& task, const tinyxml2::XMLElement* parameters, bool electronically) {
  task["electronically"] = electronically;
  task["ignoreNonFiscalPrintErrors"] = true;
  // Only the exact text: 1C writes its booleans in lower case.
  if (safeAttribute(parameters, "GroupingPositionsWhenPrinting", "false") == "true") task["mergePositions"] = true;
  if (safeAttribute(parameters, "OperationOnline", "false") == "true") task["internet"] = true;
}

void writeSalesNotice(Json::Value& task, const tinyxml2::XMLElement* parameters) {
  // A missing attribute reads as "0" and fails the test below, so the task then has no
  // "salesNotice" from here rather than a zone of 0.
  int timeZone = Utils::toInteger<int>(safeAttribute(parameters, "TimeZone", "0"), nullptr);
  if (timeZone > 0) task["salesNotice"]["timeZone"] = timeZone;
}

void writePayments(Json::Value& task, const tinyxml2::XMLElement* payments) {
  static const std::pair<const char*, const char*> kKinds[] = {{"Cash", "cash"},
                                                               {"ElectronicPayment", "electronically"},
                                                               {"PrePayment", "prepaid"},
                                                               {"PostPayment", "credit"},
                                                               {"Barter", "other"}};
  // Keyed by the task's name, so that the list comes out in that order.
  std::map<std::string, Utils::Number> sums;
  // A missing attribute counts as "0.0", so each of the five kinds gets an entry.
  for (const auto& [attribute, type] : kKinds) sums[type] = Utils::Number(safeAttribute(payments, attribute, "0.0"));
  Json::Value& list = task["payments"];
  // Drops whatever the member held before, so a second call replaces the payments instead of
  // adding to them.
  list = Json::Value(Json::arrayValue);
  // The map sorts by text: cash, credit, electronically, other, prepaid, whatever the order of
  // kKinds.
  for (const auto& [type, sum] : sums) {
    Json::Value payment;
    payment["type"] = type;
    payment["sum"] = sum.toDouble();
    list.append(payment);
  }
}

void appendAdditionalAttribute(Json::Value& items, const Json::Value& settings,
                               const tinyxml2::XMLElement* parameters) {
  std::string text = safeAttribute(parameters, "AdditionalAttribute", "");
  if (text.empty()) return;
  Json::Value item;
  item["type"] = "additionalAttribute";
  item["value"] = text;
  item["print"] = deviceSettingIsSet(settings, "PrintAdditionalAttribute");
  items.append(item);
}

void appendUserAttribute(Json::Value& items, const Json::Value& settings, const tinyxml2::XMLElement* parameters) {
  Json::Value item = userAttributeToJson(parameters ? parameters->FirstChildElement("UserAttribute") : nullptr);
  // Without the child there is nothing to print, and a value that is not an object could not take
  // the "print" member set below.
  if (!item.isObject() || item.empty()) return;
  item["print"] = deviceSettingIsSet(settings, "PrintUserAttribute");
  items.append(item);
}

void writeCompanyInfo(Json::Value& task, const tinyxml2::XMLElement* parameters) {
  Json::Value company(Json::objectValue);
  setJsonValue(company, "email", safeAttribute(parameters, "SenderEmail", ""));
  task["companyInfo"] = company;
}

void writeItems(Json::Value& task, const Json::Value& items) {
  if (!items.empty()) task["items"] = items;
}

DocumentOutputs runDocument(Plix10Library& lib, void* handle, const Json::Value& task) {
  return readDocumentOutputs(runTaskForResult(lib, handle, task));
}

DocumentOutputs readDocumentOutputs(const Json::Value& result) {
  DocumentOutputs out;
  // Each field is looked up on its own with its own default, so one missing number does not cost
  // the others.
  out.documentNumber = fieldUInt(result, "fiscalParams", "fiscalDocumentNumber", 0);
  out.receiptNumber = fieldUInt(result, "fiscalParams", "fiscalReceiptNumber", 0);
  out.shiftNumber = fieldUInt(result, "fiscalParams", "shiftNumber", 0);
  out.fiscalSign = fieldString(result, "fiscalParams", "fiscalDocumentSign", "");
  out.fnsUrl = fieldString(result, "fiscalParams", "fnsUrl", "");
  out.dateTime =
      localDateTime(fieldString(result, "fiscalParams", "fiscalDocumentDateTime", "1970-01-01T00:00:00+00:00"));
  // Read from "warnings", not from "fiscalParams": a receipt can have its fiscal numbers and still
  // be marked as not printed.
  out.notPrinted = fieldBool(result, "warnings", "notPrinted", false);
  return out;
}

}  // namespace Quen::Component1C::FiscalPrinter
