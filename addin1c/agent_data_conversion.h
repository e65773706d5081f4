// The agent and the supplier of a receipt or of one position, from the 1C
// "AgentData" and "VendorData" elements, as the tasks' "agentInfo" and
// "supplierInfo". Texts pass as they stand: the driver judges them.
#pragma once
#include <string>

#include <json/json.h>

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// Null without the element and without an agent type. With the element the
// three parties are always there, each null when none of its attributes
// has a value.
Json::Value agentDataToJson(const tinyxml2::XMLElement* agentData, const std::string& agentType);
// Null without the element or when it gives nothing.
Json::Value purveyorDataToJson(const tinyxml2::XMLElement* vendorData);

}  // namespace Quen::Component1C::FiscalPrinter
