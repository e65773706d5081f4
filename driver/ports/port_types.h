// The error codes a port raises, named after the public header's constants
// (default texts apply: descriptions stay empty).
#pragma once

#include "driver/capi/libplix10.h"

namespace Plix10::Ports {

inline constexpr int kErrorNoConnection = LIBPLIX_ERROR_NO_CONNECTION;
inline constexpr int kErrorPortBusy = LIBPLIX_ERROR_PORT_BUSY;
inline constexpr int kErrorPortNotAvailable = LIBPLIX_ERROR_PORT_NOT_AVAILABLE;
inline constexpr int kErrorInternal = LIBPLIX_ERROR_INTERNAL;

}  // namespace Plix10::Ports
