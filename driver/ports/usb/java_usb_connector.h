// The device as the Android application hands it over: its path, the user's
// permission and an open descriptor all come from the application's helper
// class (UsbDeviceConnectorClass) through the Java bridge.
#pragma once

#include "driver/ports/usb/usb_device_connector.h"

namespace Plix10::Ports {

class JavaUsbConnector : public UsbDeviceConnector {
 public:
  // The settings' path has no meaning here: the helper finds the device by
  // its ids.
  std::string filePath(const UsbDeviceQuery& query) override;
  bool hasPermission(const UsbDeviceQuery& query) override;
  int openDescriptor(const UsbDeviceQuery& query) override;
  void closeConnection() override;
};

}  // namespace Plix10::Ports
