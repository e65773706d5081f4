// The customer, the cashier and the additional user attribute of the 1C
// equipment standard as members of the driver's tasks. Each gives null when
// there is nothing to write, so that the caller's setJsonValue leaves its key
// out.
#pragma once
#include <string>

#include <json/json.h>

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// "clientInfo" from "CustomerDetail" (or none) and the customer's contacts;
// the phone wins over the e-mail. A birth date that is not day.month.year
// throws RegularErrorException 999.
Json::Value clientDataToJson(const tinyxml2::XMLElement* customerDetail, const std::string& email,
                             const std::string& phone);
// "operator" from the "CashierName" and "CashierINN" attributes.
Json::Value operatorToJson(const tinyxml2::XMLElement* element);
// The "userAttribute" item from "UserAttribute"; always with its type.
Json::Value userAttributeToJson(const tinyxml2::XMLElement* userAttribute);

}  // namespace Quen::Component1C::FiscalPrinter
