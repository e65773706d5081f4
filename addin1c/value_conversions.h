// Reading the 1C equipment standard's XML and writing the driver's JSON
// tasks: attributes with defaults, members written only when they have a
// value, and the standard's codes and texts translated to the driver's names.
#pragma once

#include <string>

#include <json/json.h>

#include "addin1c/number.h"
#include "driver/capi/libplix10.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// Null and the empty text leave the member out (and an existing one as it is).
void setJsonValue(Json::Value& object, const std::string& name, const Json::Value& value);

std::string safeAttribute(const tinyxml2::XMLElement* element, const char* name, const std::string& defaultValue);
// "true"/"True" and "false"/"False"; any other text gives the default.
bool safeAttributeToBool(const tinyxml2::XMLElement* element, const char* name, bool defaultValue);

std::string ffdVersionToString(libplix_ffd_version version);

// Unknown names give 255; unknown codes the empty text.
int taxationTypeFromJson(const std::string& name);
Json::Value taxationTypeToJson(int code);
int agentFromJson(const std::string& name);
Json::Value agentToJson(int code);
Json::Value signCalculationMethodToJson(int code);
Json::Value signCalculationObjectToJson(int code);
Json::Value taxToJson(const std::string& rate);
Json::Value formTax(const std::string& rate, const Utils::Number& amount);

// "year-month-dayThours:minutes:seconds" (anything after the seconds is
// ignored) into the format; only %Y %m %d %H %M %S and %% are replaced.
// Throws RegularErrorException 999 when not all six numbers are there.
std::string dateTimeToStr(const std::string& text, const std::string& format);
// "day.month.year" likewise.
std::string dateToStr(const std::string& text, const std::string& format);

}  // namespace Quen::Component1C::FiscalPrinter
