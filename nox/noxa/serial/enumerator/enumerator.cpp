#include "nox/noxa/serial/enumerator/enumerator.h"

#include <memory>

#include "nox/noxa/serial/enumerator/port_enumeration_error.h"

namespace Nox::Serial::Enumerator {

using Plix10::Services::Error;
using Plix10::Services::Result;

namespace {

Error enumerationError(Error cause) { return std::make_shared<PortEnumerationError>(std::move(cause)); }

PortDetails describe(const DeviceRecord& device) {
  PortDetails details = interpretInstanceId(device.instanceId);
  if (device.parentInstanceId) {
    // A composite device's function carries no serial of its own; its
    // parent with the same ids does (even an empty one counts).
    PortDetails parent = interpretInstanceId(*device.parentInstanceId);
    if (parent.VID == details.VID && parent.PID == details.PID) {
      details.SerialNumber = parent.SerialNumber;
      details.RootDevice = *device.parentInstanceId;
    }
  }
  details.Product = device.friendlyName;
  details.Name = device.portName.value_or("");
  if (details.Name.empty()) details.Name = details.Product;
  return details;
}

}  // namespace

Result<std::vector<PortDetails>> nativeGetDetailedPortsList(DeviceSource& source, const std::string& setupClass) {
  auto sets = source.presentDevices(setupClass);
  if (!sets) return enumerationError(sets.error());
  std::vector<PortDetails> found;
  for (const DeviceSet& set : *sets) {
    for (const DeviceRecord& device : set) {
      // Nothing found so far is returned: a half list would read as
      // devices that went away.
      if (device.instanceIdError) return enumerationError(device.instanceIdError);
      found.push_back(describe(device));
    }
  }
  return found;
}

Result<std::vector<PortDetails>> nativeGetDetailedPortsList(const std::string& setupClass) {
  auto source = makeSystemDeviceSource();
  return nativeGetDetailedPortsList(*source, setupClass);
}

}  // namespace Nox::Serial::Enumerator
