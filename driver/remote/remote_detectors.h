// Binds the two remote devices to the handle's detector choice: the
// remote-connection client for a non-empty RemoteServerAddr, the Android
// driver service for model 99999.
#pragma once

#include "driver/remote/remote_timings.h"

namespace Plix10::FiscalPrinter::Remote {

// Called once when the driver library starts; tests call it again with
// shortened waits and their fake server's port.
void registerRemoteDetectors(const RemoteTimings& timings = RemoteTimings());

}  // namespace Plix10::FiscalPrinter::Remote
