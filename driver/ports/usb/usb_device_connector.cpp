/*
 * Chooses the connector anew on each call: an installed maker's object comes first, then the Java
 * connector in Java mode, otherwise the POSIX one.
 */
#include "driver/ports/usb/usb_device_connector.h"

#include "driver/platform/java_vm.h"
#include "driver/ports/usb/java_usb_connector.h"
#include "driver/ports/usb/posix_usb_connector.h"
#include "driver/ports/usb/replaceable_maker.h"

namespace Plix10::Ports {

namespace {

ReplaceableMaker<UsbDeviceConnector>& installedConnectorMaker() {
  static ReplaceableMaker<UsbDeviceConnector> maker;
  return maker;
}

}  // namespace

void setUsbDeviceConnectorMaker(UsbDeviceConnectorMaker maker) { installedConnectorMaker().set(std::move(maker)); }

std::unique_ptr<UsbDeviceConnector> makeUsbDeviceConnector() {
  // A null result, from no maker or from a maker that returns null, falls through to the
  // platform's choice.
  if (std::unique_ptr<UsbDeviceConnector> installed = installedConnectorMaker().make()) return installed;
  if (Utils::Java::javaMode()) return std::make_unique<JavaUsbConnector>();
  return std::make_unique<PosixUsbConnector>();
}

}  // namespace Plix10::Ports
