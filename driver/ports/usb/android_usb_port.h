// A USB device driven through libusb on a descriptor that a connector hands
// over (on Android the application's Java side, which alone may open it). It
// finds the interface its subclass accepts, claims it and records the bulk
// endpoints; the subclass moves the bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/ports/usb/usb_backend.h"
#include "driver/ports/usb/usb_device_connector.h"
#include "driver/ports/usb_port.h"
#include "driver/utils/threading/mutex.h"

namespace Plix10::Ports {

// The application's helper class that owns the device on Android.
extern const char* const UsbDeviceConnectorClass;

class AndroidUsbPort : public UsbPort {
 public:
  AndroidUsbPort();
  ~AndroidUsbPort() override;

  void open() override;
  void close() override;
  bool isOpened() const override { return opened_; }
  bool isWithIntegrityControl() const override { return true; }
  void applyWaitTimeouts() override {}

  int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                      uint16_t length, unsigned int timeout) override;
  void resetDevice() override { resetResult(); }
  int resetResult();
  static std::wstring usbError(int code);

  UsbSession* session() const { return session_.get(); }
  bool hasHandle() const { return session_ && session_->hasHandle(); }
  Utils::Threading::Mutex* locker() const { return lock_.get(); }
  void internalClose();
  // Closes and opens again until it works or the reopen window ends.
  bool reopen();

  // The connector's answers for this port's ids and path.
  std::string getJavaFilePath();
  bool hasPermission();
  int getJavaFD();
  void closeConnection();

 protected:
  // Whether the interface (its first alternate setting decides) is the one
  // this port drives.
  virtual bool checkInterface(const UsbInterfaceDescriptor& descriptor) const = 0;

 private:
  UsbDeviceQuery query() const;
  UsbDeviceConnector& connector();
  void openSteps();
  void readConfig(UsbConfigDescriptor& config);
  void findEndpoints(const UsbConfigDescriptor& config);

  std::unique_ptr<Utils::Threading::Mutex> lock_;
  std::unique_ptr<UsbSession> session_;
  std::unique_ptr<UsbDeviceConnector> connector_;
  std::atomic<bool> opened_{false};
};

}  // namespace Plix10::Ports
