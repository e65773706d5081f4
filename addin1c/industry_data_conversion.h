// Industry attributes, the operational attribute and the electronic payment
// details of the 1C equipment standard as the tasks' "industryInfo",
// "operationInfo" and "paymentsAddInfo".
#pragma once
#include <json/json.h>

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// Null without the element or when none of its attributes has a value. A
// "DocumentDate" that is not day.month.year throws RegularErrorException 999.
Json::Value industryDataToJson(const tinyxml2::XMLElement* industryAttribute);
// The given "IndustryAttribute" and its following siblings of that name, as
// a list of the non-empty ones; null when none gives anything.
Json::Value industriesDataToJson(const tinyxml2::XMLElement* firstIndustryAttribute);
// Null without the element or when it gives nothing. A "DateTime" that is not
// year-month-dayThours:minutes:seconds throws RegularErrorException 999.
Json::Value operationalDataToJson(const tinyxml2::XMLElement* operationalAttribute);
// Always a list: one object per "ElectronicPayment" child, empty ones kept.
Json::Value electronicPaymentInfoToJson(const tinyxml2::XMLElement& electronicPaymentInfo);

}  // namespace Quen::Component1C::FiscalPrinter
