// Settings without a descriptor belong to the driver's settings script,
// which speaks JSON: these translate its values to the caller's typed
// value and back.
#pragma once

#include <memory>

#include <json/value.h>

#include "driver/params/property.h"

namespace Plix10::FiscalPrinter::Quen {

// The script's answer as LIBPLIX_PARAM_SETTING_VALUE. Null answers 11 (the
// script does not know the setting); a type without a rule 503.
std::unique_ptr<Utils::Property> settingValueFromJson(const Json::Value& value);

// The caller's value as the script takes it. A date-time is not one: the
// script has its own call for it. Other types without a rule answer 13.
Json::Value settingValueToJson(const Utils::Property& value);

}  // namespace Plix10::FiscalPrinter::Quen
