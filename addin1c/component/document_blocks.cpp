/*
 * Reads the agent, supplier and payment place data, and the operation and industry attributes,
 * from a "Parameters" element and stores each converted block in the task under its own key.
 */
#include "addin1c/component/document_blocks.h"

#include <tinyxml2.h>

#include "addin1c/agent_data_conversion.h"
#include "addin1c/industry_data_conversion.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

void writeSupplyBlocks(Json::Value& task, const tinyxml2::XMLElement* parameters) {
  // "AgentType" is an attribute of "Parameters" itself, while "AgentData" is a child element. An
  // absent child reaches the converter as null.
  setJsonValue(task, "agentInfo",
               agentDataToJson(parameters->FirstChildElement("AgentData"), safeAttribute(parameters, "AgentType", "")));
  setJsonValue(task, "supplierInfo", purveyorDataToJson(parameters->FirstChildElement("VendorData")));
  setJsonValue(task, "paymentsPlace", safeAttribute(parameters, "SaleLocation", ""));
}

void writeOperationAndIndustry(Json::Value& task, const tinyxml2::XMLElement* parameters) {
  setJsonValue(task, "operationInfo", operationalDataToJson(parameters->FirstChildElement("OperationalAttribute")));
  setJsonValue(task, "industryInfo", industriesDataToJson(parameters->FirstChildElement("IndustryAttribute")));
}

}  // namespace Quen::Component1C::FiscalPrinter
