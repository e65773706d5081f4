/*
 * A register's USB port that leaves the transfers to an inner AndroidUsbCdcPort and adds its own
 * steps for opening and recovery. Opening hands the settings to the inner port, opens it, clears
 * the halt state of both endpoints and resets the device. A failed write closes the port, waits,
 * opens it again and sends once more. The inner port is made in the constructor and kept through
 * every reopening, while most other calls are simply passed on to it.
 */
#include "driver/ports/usb/quen_usb_port.h"

#include <chrono>
#include <thread>

#include "driver/logging/logger.h"
#include "driver/ports/usb/usb_timings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Standard request CLEAR_FEATURE(ENDPOINT_HALT) to an endpoint.
constexpr uint8_t kToEndpoint = 0x02;
constexpr uint8_t kClearFeature = 1;
constexpr uint16_t kEndpointHalt = 0;

}  // namespace

// The caller gets a plain pointer and has to delete the port.
QuenUsbPort* QuenUsbPort::create() { return new QuenUsbPort(); }

QuenUsbPort::QuenUsbPort() : inner_(std::make_unique<Ports::AndroidUsbCdcPort>()) {}

QuenUsbPort::~QuenUsbPort() {
  try {
    close();
  } catch (...) {
    // A destructor lets nothing out.
  }
}

void QuenUsbPort::open() {
  inner_->setLibraryPath(libraryPath());
  // The link finds a device by its ids as well as by the node, so the ids
  // go along with a settings path: with ids of 0 the application's side
  // could never find the register.
  inner_->setDevicePath(devicePath());
  // These ids are fixed here: the register's vendor with any product.
  inner_->setVidPid(kRegisterVendor, kAnyProduct);
  inner_->setAutoReconnect(autoReconnect());
  inner_->open();
  // Control transfers need an open device, so this follows open(). A failure is only logged, and
  // opening goes on to the reset.
  clearHalt(inner_->endpointIn());
  clearHalt(inner_->endpointOut());
  inner_->resetDevice();
}

void QuenUsbPort::clearHalt(int endpoint) {
  // For a request to an endpoint the index carries its full address, direction bit included, such
  // as 0x81. There is no data stage, so success is exactly 0.
  const int result =
      inner_->controlTransfer(kToEndpoint, kClearFeature, kEndpointHalt, static_cast<uint16_t>(endpoint), nullptr, 0,
                              static_cast<unsigned int>(Ports::usbTimings().clearHaltTimeout));
  if (result != 0) Logger::instance().error(TAG, L"control transfer error - %d", result);
}

void QuenUsbPort::close() { inner_->close(); }

bool QuenUsbPort::isOpened() const { return inner_ && inner_->isOpened(); }

int QuenUsbPort::write(const unsigned char* data, int size) {
  const int result = inner_->write(data, size);
  // Only a negative result leads to a retry; a short count is returned as it is. The retry sends
  // the whole buffer from its first byte, and its result is final, so there are at most two
  // attempts.
  if (result < 0 && reopen()) return inner_->write(data, size);
  return result;
}

bool QuenUsbPort::reopen() {
  // With reconnecting forbidden the port is still closed, so after a failed write the caller must
  // open it again itself.
  if (!autoReconnect()) {
    Logger::instance().info(TAG, L"Автоматическое восстановление связи запрещено...");
    close();
    return false;
  }
  close();
  std::this_thread::sleep_for(std::chrono::milliseconds(Ports::usbTimings().reopenPause));
  // An exception from opening is not caught here, so it leaves through write().
  open();
  return true;
}

int QuenUsbPort::read(unsigned char* buffer, int size) { return inner_ ? inner_->read(buffer, size) : -1; }

void QuenUsbPort::purge(bool flag) { inner_->purge(flag); }

void QuenUsbPort::setReturnIfNoData(bool flag) { inner_->setReturnIfNoData(flag); }

// Both copies must agree: this class's open() and reopen() ask its own flag, while the inner port
// has a separate one.
void QuenUsbPort::setAutoReconnect(bool flag) {
  inner_->setAutoReconnect(flag);
  UsbPort::setAutoReconnect(flag);
}

// Copies this port's current values into the inner port, which does the actual waiting.
void QuenUsbPort::applyWaitTimeouts() { inner_->setWaitTimeouts(timeout(), interval(), multiplier()); }

// Both ports get the same pointer, so they look at one counter.
void QuenUsbPort::watchSensitiveExchanges(const std::atomic<int>* depth) {
  UsbPort::watchSensitiveExchanges(depth);
  inner_->watchSensitiveExchanges(depth);
}

int QuenUsbPort::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                 unsigned char* data, uint16_t length, unsigned int timeout) {
  return inner_ ? inner_->controlTransfer(requestType, request, value, index, data, length, timeout) : -1;
}

void QuenUsbPort::resetDevice() { inner_->resetDevice(); }

}  // namespace Plix10::FiscalPrinter::Quen
