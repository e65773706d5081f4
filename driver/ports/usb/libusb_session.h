// The calls both libusb builds share; the subclasses differ only in how the
// context starts and how the open descriptor becomes a device.
#pragma once

#include <libusb.h>

#include "driver/ports/usb/usb_backend.h"

namespace Plix10::Ports {

class LibusbSession : public UsbSession {
 public:
  ~LibusbSession() override;

  bool hasHandle() const override { return handle_ != nullptr; }
  int deviceIds(int& vid, int& pid) override;
  int kernelDriverActive(int interfaceNumber) override;
  int detachKernelDriver(int interfaceNumber) override;
  int attachKernelDriver(int interfaceNumber) override;
  int activeConfig(UsbConfigDescriptor& config) override;
  int configCount() override;
  int configByIndex(int index, UsbConfigDescriptor& config) override;
  int claimInterface(int interfaceNumber) override;
  int releaseInterface(int interfaceNumber) override;
  int controlTransfer(int requestType, int request, int value, int index, unsigned char* data, int length,
                      unsigned int timeout) override;
  int bulkTransfer(int endpoint, unsigned char* data, int length, int& transferred, unsigned int timeout) override;
  int resetDevice() override;
  void closeHandle() override;

 protected:
  libusb_context* context_ = nullptr;
  libusb_device* device_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
};

// Debian's libusb: no device discovery (the process may not see the bus), the
// descriptor wrapped with libusb_wrap_sys_device, which yields the handle.
class DebianLibusbSession : public LibusbSession {
 public:
  int init(const std::string& usbfsRoot) override;
  bool deviceFromDescriptor(int vid, int pid, int descriptor, int bus, int address) override;
  int openHandle(int vid, int pid) override;
};

#ifdef __ANDROID__
// Android's libusb: a context on the given root and a device made from the
// descriptor the application's Java side handed over.
class AndroidLibusbSession : public LibusbSession {
 public:
  int init(const std::string& usbfsRoot) override;
  bool deviceFromDescriptor(int vid, int pid, int descriptor, int bus, int address) override;
  int openHandle(int vid, int pid) override;
};
#endif

}  // namespace Plix10::Ports
