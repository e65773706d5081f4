// Android's libusb only: libusb_init2 and libusb_get_device_with_fd exist in
// no other build of the library.
#ifdef __ANDROID__

#include "driver/ports/usb/libusb_session.h"

namespace Plix10::Ports {

int AndroidLibusbSession::init(const std::string& usbfsRoot) { return libusb_init2(&context_, usbfsRoot.c_str()); }

bool AndroidLibusbSession::deviceFromDescriptor(int vid, int pid, int descriptor, int bus, int address) {
  if (!context_) return false;
  device_ = libusb_get_device_with_fd(context_, vid, pid, "", descriptor, bus, address);
  return device_ != nullptr;
}

// The device made from the descriptor is the one with these ids; opening it
// directly keeps libusb's result code for the failure line.
int AndroidLibusbSession::openHandle(int vid, int pid) {
  (void)vid;
  (void)pid;
  if (!device_) return LIBUSB_ERROR_NO_DEVICE;
  return libusb_open(device_, &handle_);
}

}  // namespace Plix10::Ports

#endif
