// A device record's add-in settings, read the one way every conversion reads
// them: by their text form. 1C sets each setting as text, while the
// component's defaults are JSON numbers and booleans; reading through the
// text form makes both mean the same.
#pragma once
#include <string>

#include <json/json.h>

namespace Quen::Component1C::FiscalPrinter {

// Texts as they are, numbers in decimal, booleans as "true" or "false";
// a missing setting, or one that holds a list or an object, is empty.
std::string deviceSettingText(const Json::Value& settings, const char* name);
// Set exactly when the text form is "true": "True", "1" and a missing
// setting are not.
bool deviceSettingIsSet(const Json::Value& settings, const char* name);
// The integer the text form starts with; 0 when it starts with none or one
// beyond a 32-bit integer.
int deviceSettingInt(const Json::Value& settings, const char* name);

}  // namespace Quen::Component1C::FiscalPrinter
