// What the operating system tells about the present devices of one setup
// class. The enumeration's rules (names, ids, parents) sit above this seam
// and are the same on every system; each system's side is one source.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/platform/error.h"

namespace Nox::Serial::Enumerator {

struct DeviceRecord {
  // Empty when the device has neither a port name nor a driver description.
  std::optional<std::string> portName;
  // The device's instance id, or why it could not be read.
  std::string instanceId;
  Plix10::Services::Error instanceIdError;
  // Empty when the parent or its id cannot be found.
  std::optional<std::string> parentInstanceId;
  // Empty when the device has none.
  std::string friendlyName;
};

// One list of a class's present devices; several for a class name with
// several identifiers, in the system's order.
using DeviceSet = std::vector<DeviceRecord>;

class DeviceSource {
 public:
  virtual ~DeviceSource() = default;
  // The sets of the class's present devices. A name the system does not
  // know gives no sets; an error when a set cannot be opened.
  virtual Plix10::Services::Result<std::vector<DeviceSet>> presentDevices(const std::string& setupClass) = 0;
};

// The running system's devices: serial ports ("Ports") and human-interface
// devices ("HIDClass") under sysRoot, normally "/sys".
std::unique_ptr<DeviceSource> makeSystemDeviceSource(std::string sysRoot = "/sys");

}  // namespace Nox::Serial::Enumerator
