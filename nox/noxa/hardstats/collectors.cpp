/*
 * Turns raw readings of devices, memory, partitions and processors into inventory records. The
 * source is passed in by the caller and nothing is kept between calls. Device lists come from the
 * port enumerator by setup class and are sorted by whether the entry is on USB. Failures of the
 * system readings are wrapped with a text naming the part, while enumerator errors pass through
 * unchanged.
 */
#include "nox/noxa/hardstats/collectors.h"

#include "nox/noxa/serial/enumerator/enumerator.h"

namespace Nox::HardStats {

using Nox::Serial::Enumerator::PortDetails;
using Plix10::Services::Error;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::wrapError;

namespace {

// Version is not set here and stays empty.
UsbDevice fromPort(const PortDetails& port, const char* deviceType) {
  UsbDevice device;
  device.Name = port.Name;
  device.DeviceType = deviceType;
  device.Path = port.Path;
  device.VendorId = port.VID;
  device.ProductId = port.PID;
  device.SerialNumber = port.SerialNumber;
  // The friendly name is the closest thing to a maker's name the system
  // keeps for every device.
  device.ManufacturerName = port.Product;
  return device;
}

}  // namespace

Result<ComPortLists> listComPorts(Nox::Serial::Enumerator::DeviceSource& devices) {
  auto ports = Nox::Serial::Enumerator::nativeGetDetailedPortsList(devices, "Ports");
  if (!ports) return ports.error();
  ComPortLists lists;
  for (const PortDetails& port : *ports) {
    if (port.IsUSB)
      lists.usb.push_back(fromPort(port, "VirtualSerial"));
    else
      lists.plain.push_back(fromPort(port, "Serial"));
  }
  return lists;
}

Result<std::vector<UsbDevice>> listHIDPorts(Nox::Serial::Enumerator::DeviceSource& devices) {
  auto ports = Nox::Serial::Enumerator::nativeGetDetailedPortsList(devices, "HIDClass");
  if (!ports) return ports.error();
  std::vector<UsbDevice> hid;
  for (const PortDetails& port : *ports)
    if (port.IsUSB) hid.push_back(fromPort(port, "HID"));
  return hid;
}

// The available figure, not a free one, ends up in MemoryInfo's Free.
Result<MemoryInfo> getInstalledRAM(SystemStats& system) {
  auto memory = system.memory();
  if (!memory) return wrapError("ошибка получения информации об ОЗУ", memory.error());
  return MemoryInfo{toMiB(memory->total), toMiB(memory->available)};
}

// Only a failure to list the partitions is an error. Entries already in rom are kept unless a
// partition has the same device name, in which case the new figures replace them.
Error getInstalledROM(SystemStats& system, std::map<std::string, MemoryInfo>& rom) {
  auto partitions = system.partitions();
  if (!partitions) return wrapError("ошибка получения списка разделов", partitions.error());
  for (const Partition& partition : *partitions) {
    // A drive without a medium or an unreadable mount is simply not there.
    auto usage = system.usage(partition.mountPoint);
    // A readable partition of size 0 is still entered, with zeros.
    if (usage) rom[partition.device] = MemoryInfo{toMiB(usage->total), toMiB(usage->free)};
  }
  return {};
}

// components is written only on success, so a failure leaves no "cpu" entry behind.
Result<std::string> getInstalledCPU(SystemStats& system, std::map<std::string, std::string>& components) {
  auto processors = system.processors();
  if (!processors) return wrapError("ошибка получения информации о процессоре", processors.error());
  // An empty list counts as a failure too, since front() needs an element; there is no cause to
  // wrap, so the text stands alone.
  if (processors->empty()) return newError("ошибка получения информации о процессоре");
  components["cpu"] = processors->front().id;
  return processors->front().model;
}

}  // namespace Nox::HardStats
