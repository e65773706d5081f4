// One device as the hardware inventory reports it, and the reading of a
// device instance id into it.
#pragma once

#include <string>
#include <string_view>

namespace Nox::Serial::Enumerator {

struct PortDetails {
  std::string Name;
  bool IsUSB = false;
  std::string VID;
  std::string PID;
  std::string SerialNumber;
  std::string Product;
  std::string Path;
  std::string RootDevice;
};

// Fills Path, and IsUSB, VID, PID and SerialNumber when the id has one of
// the known USB, USB-serial-converter or multifunction PCI forms. Ids are
// written with upper-case hexadecimal; any other spelling is not recognised.
PortDetails interpretInstanceId(std::string_view instanceId);

}  // namespace Nox::Serial::Enumerator
