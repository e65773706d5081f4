// The attribute blocks that a receipt and a correction under FFD 1.1 or 1.2
// both take from "Parameters".
#pragma once
#include <json/json.h>

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// "agentInfo", "supplierInfo" and "paymentsPlace", each when it has a value.
void writeSupplyBlocks(Json::Value& task, const tinyxml2::XMLElement* parameters);
// "operationInfo" and "industryInfo", each when it has a value.
void writeOperationAndIndustry(Json::Value& task, const tinyxml2::XMLElement* parameters);

}  // namespace Quen::Component1C::FiscalPrinter
