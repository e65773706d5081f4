// The text under which a parameter value is written to the log: an
// enumerated code as its constant name with the number in parentheses, any
// other value as its printable text.
#pragma once

#include <cstdint>
#include <string>

#include "driver/params/property.h"

namespace Plix10::Params {

// The id whose enumeration names a parameter shares (tag 1055 takes those of
// tag 1062, the FFD versions those of LIBPLIX_PARAM_FFD_VERSION, ...).
int32_t enumLookupId(int32_t paramId);

// `methodName` is the operation being logged; "flashFirmware" names values
// 1000 above their own, where the firmware types sit. A password is never
// shown: its value text is empty. Never fails for a named parameter; only
// the printable text itself can throw.
std::wstring propertyLogValue(const Utils::Property& property, const std::string& methodName);

}  // namespace Plix10::Params
