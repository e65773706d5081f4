// The detailed list of one setup class's present devices.
#pragma once

#include "nox/noxa/serial/enumerator/device_source.h"
#include "nox/noxa/serial/enumerator/port_details.h"

namespace Nox::Serial::Enumerator {

// The devices in the order of the source's sets and, within each, of the
// devices. A device whose instance id cannot be read fails the whole list
// with a PortEnumerationError, as does a set that cannot be opened.
Plix10::Services::Result<std::vector<PortDetails>> nativeGetDetailedPortsList(DeviceSource& source,
                                                                              const std::string& setupClass);

// The same over the running system's devices.
Plix10::Services::Result<std::vector<PortDetails>> nativeGetDetailedPortsList(const std::string& setupClass);

}  // namespace Nox::Serial::Enumerator
