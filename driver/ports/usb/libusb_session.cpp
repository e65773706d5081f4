/*
 * Forwards the session's calls to libusb and chooses which kind of session a port gets. A subclass
 * starts the context and supplies the device and the handle; until then the calls here answer
 * LIBUSB_ERROR_NO_DEVICE, or a count of 0, and hand no null pointer to libusb. Configurations are
 * copied into the program's own structures, so libusb's memory is freed before a call returns.
 * Results come back as libusb gave them.
 */
#include "driver/ports/usb/libusb_session.h"

#include "driver/ports/usb/replaceable_maker.h"
#include "driver/utils/encodings.h"

namespace Plix10::Ports {

// Error codes are passed on without translation, so the constants that do not depend on libusb
// must have its values; a mismatch stops the build.
static_assert(kUsbErrorNoDevice == LIBUSB_ERROR_NO_DEVICE && kUsbErrorTimeout == LIBUSB_ERROR_TIMEOUT);

namespace {

// Copies the tree of interfaces, alternate settings and endpoint addresses, so the result stays
// valid after the raw descriptor is freed. Clearing first keeps a reused config from collecting
// old interfaces.
void copyConfig(const libusb_config_descriptor& raw, UsbConfigDescriptor& config) {
  config.interfaces.clear();
  for (int i = 0; i < raw.bNumInterfaces; ++i) {
    const libusb_interface& rawInterface = raw.interface[i];
    UsbInterfaceDescriptor copied;
    for (int a = 0; a < rawInterface.num_altsetting; ++a) {
      const libusb_interface_descriptor& alt = rawInterface.altsetting[a];
      UsbAltSetting setting;
      setting.number = alt.bInterfaceNumber;
      setting.interfaceClass = alt.bInterfaceClass;
      for (int e = 0; e < alt.bNumEndpoints; ++e) setting.endpoints.push_back(alt.endpoint[e].bEndpointAddress);
      copied.altSettings.push_back(std::move(setting));
    }
    config.interfaces.push_back(std::move(copied));
  }
}

// A static inside a function is built on first use, so the maker can be set even while other
// static objects are still being constructed.
ReplaceableMaker<UsbSession>& installedMaker() {
  static ReplaceableMaker<UsbSession> maker;
  return maker;
}

}  // namespace

std::wstring usbErrorText(int code) {
  // libusb owns the returned UTF-8 string, so it is converted and not freed.
  return Utils::Encodings::to_wchar(libusb_strerror(code), Utils::Encodings::Utf8);
}

std::unique_ptr<UsbSession> makeLibusbSession() {
#ifdef __ANDROID__
  return std::make_unique<AndroidLibusbSession>();
#else
  return std::make_unique<DebianLibusbSession>();
#endif
}

void setUsbSessionMaker(UsbSessionMaker maker) { installedMaker().set(std::move(maker)); }

std::unique_ptr<UsbSession> makeUsbSession() {
  std::unique_ptr<UsbSession> made = installedMaker().make();
  // An installed maker goes first; if it yields nothing, the platform's libusb session is used.
  return made ? std::move(made) : makeLibusbSession();
}

LibusbSession::~LibusbSession() {
  // The handle must be closed before its context goes away. In a destructor this call reaches this
  // class's own closeHandle, not a subclass's.
  closeHandle();
  if (context_) libusb_exit(context_);
}

int LibusbSession::deviceIds(int& vid, int& pid) {
  if (!device_) return LIBUSB_ERROR_NO_DEVICE;
  libusb_device_descriptor descriptor{};
  const int result = libusb_get_device_descriptor(device_, &descriptor);
  // On failure vid and pid keep what the caller put in them.
  if (result == 0) {
    vid = descriptor.idVendor;
    pid = descriptor.idProduct;
  }
  return result;
}

// Gives 1 for an active driver, 0 for none and a negative code on failure, so the result is not a
// plain yes or no.
int LibusbSession::kernelDriverActive(int interfaceNumber) {
  return handle_ ? libusb_kernel_driver_active(handle_, interfaceNumber) : LIBUSB_ERROR_NO_DEVICE;
}

int LibusbSession::detachKernelDriver(int interfaceNumber) {
  return handle_ ? libusb_detach_kernel_driver(handle_, interfaceNumber) : LIBUSB_ERROR_NO_DEVICE;
}

int LibusbSession::attachKernelDriver(int interfaceNumber) {
  return handle_ ? libusb_attach_kernel_driver(handle_, interfaceNumber) : LIBUSB_ERROR_NO_DEVICE;
}

int LibusbSession::activeConfig(UsbConfigDescriptor& config) {
  if (!device_) return LIBUSB_ERROR_NO_DEVICE;
  libusb_config_descriptor* raw = nullptr;
  const int result = libusb_get_active_config_descriptor(device_, &raw);
  // libusb allocates the descriptor only on success, so there is nothing to free here.
  if (result != 0) return result;
  copyConfig(*raw, config);
  libusb_free_config_descriptor(raw);
  return 0;
}

// A failure counts as 0 configurations, so a loop over the indexes simply does not run.
int LibusbSession::configCount() {
  if (!device_) return 0;
  libusb_device_descriptor descriptor{};
  return libusb_get_device_descriptor(device_, &descriptor) == 0 ? descriptor.bNumConfigurations : 0;
}

// The index counts from 0 up to configCount() - 1; it is not the configuration value that the
// device gives itself.
int LibusbSession::configByIndex(int index, UsbConfigDescriptor& config) {
  if (!device_) return LIBUSB_ERROR_NO_DEVICE;
  libusb_config_descriptor* raw = nullptr;
  const int result = libusb_get_config_descriptor(device_, static_cast<uint8_t>(index), &raw);
  if (result != 0) return result;
  copyConfig(*raw, config);
  libusb_free_config_descriptor(raw);
  return 0;
}

int LibusbSession::claimInterface(int interfaceNumber) {
  return handle_ ? libusb_claim_interface(handle_, interfaceNumber) : LIBUSB_ERROR_NO_DEVICE;
}

int LibusbSession::releaseInterface(int interfaceNumber) {
  return handle_ ? libusb_release_interface(handle_, interfaceNumber) : LIBUSB_ERROR_NO_DEVICE;
}

int LibusbSession::controlTransfer(int requestType, int request, int value, int index, unsigned char* data, int length,
                                   unsigned int timeout) {
  if (!handle_) return LIBUSB_ERROR_NO_DEVICE;
  // The casts match the fields of a USB setup packet: type and request must fit 8 bits; value,
  // index and length 16. Success returns the number of data bytes moved, so only a negative result
  // is an error.
  return libusb_control_transfer(handle_, static_cast<uint8_t>(requestType), static_cast<uint8_t>(request),
                                 static_cast<uint16_t>(value), static_cast<uint16_t>(index), data,
                                 static_cast<uint16_t>(length), timeout);
}

int LibusbSession::bulkTransfer(int endpoint, unsigned char* data, int length, int& transferred, unsigned int timeout) {
  transferred = 0;
  if (!handle_) return LIBUSB_ERROR_NO_DEVICE;
  // A transfer that times out may still have moved part of the data, so transferred matters even
  // when the result is an error.
  return libusb_bulk_transfer(handle_, static_cast<unsigned char>(endpoint), data, length, &transferred, timeout);
}

// LIBUSB_ERROR_NOT_FOUND from libusb means that the device has to be found and opened again, as
// the old handle is no longer valid.
int LibusbSession::resetDevice() { return handle_ ? libusb_reset_device(handle_) : LIBUSB_ERROR_NO_DEVICE; }

// Can be called repeatedly. The device is forgotten with the handle, since libusb_get_device adds
// no reference that would keep it valid afterwards.
void LibusbSession::closeHandle() {
  if (handle_) libusb_close(handle_);
  handle_ = nullptr;
  device_ = nullptr;
}

}  // namespace Plix10::Ports
