// The single sources of the hardware inventory. Each fails on its own; the
// inventory logs the failure and leaves that part empty.
#pragma once

#include <map>

#include "nox/noxa/hardstats/hardware_models.h"
#include "nox/noxa/hardstats/system_stats.h"
#include "nox/noxa/serial/enumerator/device_source.h"

namespace Nox::HardStats {

struct ComPortLists {
  std::vector<UsbDevice> usb;
  std::vector<ComDevice> plain;
};

// The "Ports" class: USB ports as "VirtualSerial", the others as "Serial".
Plix10::Services::Result<ComPortLists> listComPorts(Nox::Serial::Enumerator::DeviceSource& devices);
// The "HIDClass" devices on USB, as "HID".
Plix10::Services::Result<std::vector<UsbDevice>> listHIDPorts(Nox::Serial::Enumerator::DeviceSource& devices);

Plix10::Services::Result<MemoryInfo> getInstalledRAM(SystemStats& system);
// Fills rom with every partition whose usage can be read, by device name.
Plix10::Services::Error getInstalledROM(SystemStats& system, std::map<std::string, MemoryInfo>& rom);
// The first processor's model; its id goes into components under "cpu".
Plix10::Services::Result<std::string> getInstalledCPU(SystemStats& system,
                                                      std::map<std::string, std::string>& components);

}  // namespace Nox::HardStats
