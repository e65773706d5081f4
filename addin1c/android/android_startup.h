// The Android start-up of a component: the host application's classes go
// into the driver's class cache (a native thread's class lookup cannot see
// them), and the application's activity becomes the driver's context.
#pragma once

#include "addin1c/nativeapi/addin_def_base.h"

namespace Quen::Component1C::FiscalPrinter::Android {

// The classes the driver's Java bridges take from the cache, in the order
// they are registered.
inline constexpr const char* kDriverJavaClasses[] = {
    "ru/quen/vkd10/plix/ports/BluetoothPort",
    "ru/quen/vkd10/plix/ports/UsbPort",
    "ru/quen/vkd10/plix/ports/UsbDeviceConnector",
    "ru/quen/vkd10/plix/utils/PathHelpers",
    "ru/quen/vkd10/plix/utils/AppHelpers",
    "ru/quen/vkd10/plix/web/Request",
    "ru/quen/vkd10/plix/web/Response",
    "ru/quen/vkd10/plix/web/WebClient",
    "java/lang/String",
    "java/lang/Throwable",
    "java/util/Date",
};

// The host's Android helper, or null when the host offers none.
IAndroidComponentHelper* androidHelper(IAddInDefBaseEx* connection);

// Skipped without the helper or without a Java machine. The first
// registration of a class and the first context stay for the process.
void initAndroid(IAddInDefBaseEx* connection);

}  // namespace Quen::Component1C::FiscalPrinter::Android
