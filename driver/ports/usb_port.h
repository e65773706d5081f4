// Settings of a USB port: endpoints, interface, ids and device path.
#pragma once

#include <cstdint>
#include <string>

#include "driver/ports/abstract_port.h"

namespace Plix10::Ports {

// Stores the settings common to USB ports and leaves control transfers and the device reset to the
// derived class. Most accessors are virtual so that a port can redirect them, but the two endpoint
// setters are not.
class UsbPort : public AbstractPort {
 public:
  static constexpr const char* TAG = "USB";

  UsbPort() : AbstractPort(LIBPLIX_PORT_USB) {}

  int subtype() const override { return 0; }

  // The dependency's result code or the transferred length.
  virtual int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                              uint16_t length, unsigned int timeout) = 0;
  virtual void setUsbInterface(int number) { usbInterface_ = number; }
  virtual void setVidPid(int vid, int pid) {
    vid_ = vid;
    pid_ = pid;
  }
  // Stored as given, "auto" included; the translation to an empty path happens only in the getter,
  // so the setting must be read through devicePath().
  virtual void setDevicePath(const std::wstring& path) { devicePath_ = path; }
  virtual void setLibraryPath(const std::wstring& path) { libraryPath_ = path; }
  virtual void resetDevice() = 0;
  virtual int endpointIn() const { return endpointIn_; }
  virtual int endpointOut() const { return endpointOut_; }
  virtual int usbInterface() const { return usbInterface_; }
  virtual int vid() const { return vid_; }
  virtual int pid() const { return pid_; }
  // "auto" asks for detection, so it reads as no path.
  virtual std::wstring devicePath() const { return devicePath_ == L"auto" ? std::wstring() : devicePath_; }
  virtual std::wstring libraryPath() const { return libraryPath_; }

  void setEndpointIn(int address) { endpointIn_ = address; }
  void setEndpointOut(int address) { endpointOut_ = address; }

 private:
  // Both endpoints read as 0xFF until their setters are called, while the interface and both ids
  // start at 0.
  int endpointIn_ = 0xFF;
  int endpointOut_ = 0xFF;
  int usbInterface_ = 0;
  int vid_ = 0;
  int pid_ = 0;
  std::wstring devicePath_;
  std::wstring libraryPath_;
};

}  // namespace Plix10::Ports
