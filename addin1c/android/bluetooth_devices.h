// The Bluetooth devices the host application knows, as a choice list of the
// settings form: an array of {key: address, description: name}.
#pragma once

#include <json/json.h>

#include "addin1c/nativeapi/addin_def_base.h"

namespace Quen::Component1C::FiscalPrinter::Android {

inline constexpr const char* kDeviceListClass = "ru.quen.vkd10.plix1c54fz.Utils";

// A null value (no list) when the host offers no Android helper, or the
// class, its method or a Java machine is missing, or the answer is no JSON.
Json::Value bluetoothDevicesMapping(IAddInDefBaseEx* host);

}  // namespace Quen::Component1C::FiscalPrinter::Android
