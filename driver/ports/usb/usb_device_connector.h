// Where the USB-CDC link gets its device: its node's path, the right to use
// it and an open descriptor. On Android the application's Java side owns all
// three; elsewhere the process opens the node itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Plix10::Ports {

struct UsbDeviceQuery {
  int vid = 0;
  int pid = 0;
  std::wstring devicePath;  // the settings' node; empty: find it by the ids
};

class UsbDeviceConnector {
 public:
  virtual ~UsbDeviceConnector() = default;
  // UTF-8 path of the device node; empty: none found.
  virtual std::string filePath(const UsbDeviceQuery& query) = 0;
  virtual bool hasPermission(const UsbDeviceQuery& query) = 0;
  // An open descriptor of the device, kept until closeConnection; -1: none.
  virtual int openDescriptor(const UsbDeviceQuery& query) = 0;
  virtual void closeConnection() = 0;
};

// The connector of the moment: the Java one while the process runs as the
// Android build, the POSIX one otherwise; asked at every open.
std::unique_ptr<UsbDeviceConnector> makeUsbDeviceConnector();

// Tests that need a connector no real one can be (a node the superuser may
// not use) install their own; an empty maker restores the choice above.
using UsbDeviceConnectorMaker = std::function<std::unique_ptr<UsbDeviceConnector>()>;
void setUsbDeviceConnectorMaker(UsbDeviceConnectorMaker maker);

}  // namespace Plix10::Ports
