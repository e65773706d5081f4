#include "driver/ports/usb/libusb_session.h"

namespace Plix10::Ports {

int DebianLibusbSession::init(const std::string& usbfsRoot) {
  // This libusb cannot start on another root; it needs none, since it never
  // scans the bus and only wraps the descriptor it is given.
  (void)usbfsRoot;
  libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
  return libusb_init(&context_);
}

bool DebianLibusbSession::deviceFromDescriptor(int vid, int pid, int descriptor, int bus, int address) {
  (void)vid;
  (void)pid;
  (void)bus;
  (void)address;
  if (!context_ || descriptor < 0) return false;
  libusb_device_handle* handle = nullptr;
  if (libusb_wrap_sys_device(context_, static_cast<intptr_t>(descriptor), &handle) != 0 || !handle) return false;
  handle_ = handle;
  device_ = libusb_get_device(handle);
  return device_ != nullptr;
}

// Wrapping the descriptor opened the handle already.
int DebianLibusbSession::openHandle(int vid, int pid) {
  (void)vid;
  (void)pid;
  return handle_ ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

}  // namespace Plix10::Ports
