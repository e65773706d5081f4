// The storage's errors: fixed values compared by identity, their texts the
// messages that clients see.
#pragma once

#include "services/platform/error.h"

namespace Korvel::Storage {

using Plix10::Services::Error;

Error ErrorAddDeviceConflict();
Error ErrorDeviceNotFound();
Error ErrorAddRequestConflict();
Error ErrorRequestNotFound();
Error ErrorDeviceNotBlocked();
Error ErrorDeviceNotChanged();
Error ErrorUserNotFound();
// Only the web server's own device-lock checks use this one.
Error ErrorInvalidLockUuid();

}  // namespace Korvel::Storage
