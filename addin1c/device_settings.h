// A device record's add-in settings, read by their text form.
#pragma once
#include <json/json.h>

namespace Quen::Component1C::FiscalPrinter {

// Set exactly when the text form is "true".
bool deviceSettingIsSet(const Json::Value& settings, const char* name);

}  // namespace Quen::Component1C::FiscalPrinter
