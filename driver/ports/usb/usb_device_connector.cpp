#include "driver/ports/usb/usb_device_connector.h"

#include <mutex>

#include "driver/platform/java_vm.h"
#include "driver/ports/usb/java_usb_connector.h"
#include "driver/ports/usb/posix_usb_connector.h"

namespace Plix10::Ports {

namespace {

std::mutex makerMutex;
UsbDeviceConnectorMaker& installedMaker() {
  static UsbDeviceConnectorMaker maker;
  return maker;
}

}  // namespace

void setUsbDeviceConnectorMaker(UsbDeviceConnectorMaker maker) {
  std::lock_guard<std::mutex> lock(makerMutex);
  installedMaker() = std::move(maker);
}

std::unique_ptr<UsbDeviceConnector> makeUsbDeviceConnector() {
  UsbDeviceConnectorMaker maker;
  {
    std::lock_guard<std::mutex> lock(makerMutex);
    maker = installedMaker();
  }
  if (maker) return maker();
  if (Utils::Java::javaMode()) return std::make_unique<JavaUsbConnector>();
  return std::make_unique<PosixUsbConnector>();
}

}  // namespace Plix10::Ports
