// The few libusb calls the USB-CDC link makes, behind one interface: Android
// and Debian build libusb with different entry points for starting on a
// device the application already holds open, and the tests need a device
// that can fail at every step. One session is one libusb context.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Plix10::Ports {

// A configuration descriptor copied out of libusb, so the port never holds
// the library's own structure.
struct UsbAltSetting {
  int number = 0;
  int interfaceClass = 0;
  std::vector<int> endpoints;  // addresses in descriptor order
};
struct UsbInterfaceDescriptor {
  std::vector<UsbAltSetting> altSettings;
};
struct UsbConfigDescriptor {
  std::vector<UsbInterfaceDescriptor> interfaces;
};

// The libusb codes the port itself tells apart.
inline constexpr int kUsbErrorNoDevice = -4;
inline constexpr int kUsbErrorTimeout = -7;

// Every int result is libusb's: 0 or a positive count for success, a
// negative LIBUSB_ERROR_* code for failure.
class UsbSession {
 public:
  virtual ~UsbSession() = default;
  // Starts the context for a USB file-system root ("/dev/bus/usb").
  virtual int init(const std::string& usbfsRoot) = 0;
  // The device for an open descriptor of the device node; false: none.
  virtual bool deviceFromDescriptor(int vid, int pid, int descriptor, int bus, int address) = 0;
  virtual int openHandle(int vid, int pid) = 0;
  virtual bool hasHandle() const = 0;
  virtual int deviceIds(int& vid, int& pid) = 0;
  // 1 active, 0 none, negative an error.
  virtual int kernelDriverActive(int interfaceNumber) = 0;
  virtual int detachKernelDriver(int interfaceNumber) = 0;
  virtual int attachKernelDriver(int interfaceNumber) = 0;
  virtual int activeConfig(UsbConfigDescriptor& config) = 0;
  virtual int configCount() = 0;
  virtual int configByIndex(int index, UsbConfigDescriptor& config) = 0;
  virtual int claimInterface(int interfaceNumber) = 0;
  virtual int releaseInterface(int interfaceNumber) = 0;
  virtual int controlTransfer(int requestType, int request, int value, int index, unsigned char* data, int length,
                              unsigned int timeout) = 0;
  virtual int bulkTransfer(int endpoint, unsigned char* data, int length, int& transferred, unsigned int timeout) = 0;
  virtual int resetDevice() = 0;
  // Closes the handle and forgets the device; the context stays.
  virtual void closeHandle() = 0;
};

// libusb's text for a result code.
std::wstring usbErrorText(int code);

// The session of this build: Android's entry points on Android, Debian's
// libusb over the descriptor elsewhere.
std::unique_ptr<UsbSession> makeLibusbSession();

// Tests replace the sessions the ports make; an empty maker restores libusb.
using UsbSessionMaker = std::function<std::unique_ptr<UsbSession>()>;
void setUsbSessionMaker(UsbSessionMaker maker);
std::unique_ptr<UsbSession> makeUsbSession();

}  // namespace Plix10::Ports
