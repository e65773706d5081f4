/*
 * Turns the attributes of two XML elements into JSON objects for the agent and the supplier.
 * Phones are appended one at a time, so an attribute that lists none creates no "phones" member,
 * and copyAttribute leaves out empty texts. A party that received no member therefore stays a null
 * value.
 */
#include "addin1c/agent_data_conversion.h"

#include <tinyxml2.h>

#include "addin1c/attribute_copy.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/string_utils.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// A phone attribute may list several numbers; empty pieces between commas
// are no numbers.
void appendPhones(Json::Value& party, const tinyxml2::XMLElement* element, const char* attribute) {
  // The pieces are not trimmed: "+7111, +7222" gives "+7111" and " +7222" with its blank.
  for (const std::string& phone : Utils::split(safeAttribute(element, attribute, ""), ',', false))
    party["phones"].append(phone);
}

}  // namespace

Json::Value agentDataToJson(const tinyxml2::XMLElement* agentData, const std::string& agentType) {
  Json::Value result;
  // Leading digits are enough, so "3x" counts as 3. A number outside the known agents still
  // appends an item, an empty string.
  if (!agentType.empty()) result["agents"].append(agentToJson(Utils::toInteger<int>(agentType, nullptr)));
  if (!agentData) return result;

  Json::Value payingAgent;
  copyAttribute(payingAgent, "operation", agentData, "AgentOperation");
  appendPhones(payingAgent, agentData, "AgentPhone");
  // Assigned even when null, so the key is there whenever the element is.
  result["payingAgent"] = payingAgent;

  Json::Value paymentsOperator;
  appendPhones(paymentsOperator, agentData, "PaymentProcessorPhone");
  result["receivePaymentsOperator"] = paymentsOperator;

  Json::Value transferOperator;
  appendPhones(transferOperator, agentData, "AcquirerOperatorPhone");
  copyAttribute(transferOperator, "name", agentData, "AcquirerOperatorName");
  copyAttribute(transferOperator, "address", agentData, "AcquirerOperatorAddress");
  copyAttribute(transferOperator, "vatin", agentData, "AcquirerOperatorINN");
  result["moneyTransferOperator"] = transferOperator;
  return result;
}

Json::Value purveyorDataToJson(const tinyxml2::XMLElement* vendorData) {
  Json::Value result;
  if (!vendorData) return result;
  appendPhones(result, vendorData, "VendorPhone");
  copyAttribute(result, "name", vendorData, "VendorName");
  copyAttribute(result, "vatin", vendorData, "VendorINN");
  return result;
}

}  // namespace Quen::Component1C::FiscalPrinter
