// The register's USB port as the protocol detector makes it: one USB-CDC
// link, the choice of the device (the settings' node, or the registers'
// vendor id), stalled endpoints cleared and the device reset after each
// open, and one reconnect when a write fails.
#pragma once

#include <memory>

#include "driver/ports/usb/android_usb_cdc_port.h"
#include "driver/ports/usb_port.h"

namespace Plix10::FiscalPrinter::Quen {

class QuenUsbPort : public Ports::UsbPort {
 public:
  static constexpr int kRegisterVendor = 0x2912;
  static constexpr int kAnyProduct = 0xFFFF;

  static QuenUsbPort* create();

  QuenUsbPort();
  ~QuenUsbPort() override;

  void open() override;
  void close() override;
  bool isOpened() const override;
  int write(const unsigned char* data, int size) override;
  int read(unsigned char* buffer, int size) override;
  void purge(bool flag) override;
  void setReturnIfNoData(bool flag) override;
  bool isWithIntegrityControl() const override { return true; }
  void setAutoReconnect(bool flag) override;
  void applyWaitTimeouts() override;
  void watchSensitiveExchanges(const std::atomic<int>* depth) override;
  int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                      uint16_t length, unsigned int timeout) override;
  void resetDevice() override;

  // Closes, pauses and opens again; false with auto-reconnect off.
  bool reopen();

  const Ports::AndroidUsbCdcPort& link() const { return *inner_; }

 private:
  void clearHalt(int endpoint);

  std::unique_ptr<Ports::AndroidUsbCdcPort> inner_;
};

}  // namespace Plix10::FiscalPrinter::Quen
