// The device node of a USB register on Linux: the settings' path, or the
// node of the first device of the wanted vendor that sysfs lists. Opening it
// needs read and write rights on the node, which the installer grants.
#pragma once

#include <string>

#include "driver/ports/usb/usb_device_connector.h"

namespace Plix10::Ports {

class PosixUsbConnector : public UsbDeviceConnector {
 public:
  PosixUsbConnector();
  ~PosixUsbConnector() override;

  std::string filePath(const UsbDeviceQuery& query) override;
  bool hasPermission(const UsbDeviceQuery& query) override;
  int openDescriptor(const UsbDeviceQuery& query) override;
  void closeConnection() override;

  // "/sys/bus/usb/devices" and "/dev" unless changed: tests build both trees.
  static void setRoots(const std::string& sysfsDevices, const std::string& deviceRoot);
  static void resetRoots();

 private:
  std::string findByIds(int vid, int pid) const;

  int descriptor_ = -1;
};

}  // namespace Plix10::Ports
