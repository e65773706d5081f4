/*
 * Moves a USB serial link's bytes on top of the open and close steps of the base port. Opening
 * runs the base open and then sends the line settings; reads and writes share the base port's
 * lock, so only one bulk transfer runs at a time. Incoming bytes pass through received_, which
 * keeps what a read did not ask for until the next read or a purge.
 */
#include "driver/ports/usb/android_usb_cdc_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "driver/logging/logger.h"
#include "driver/ports/port_io.h"
#include "driver/ports/usb/usb_timings.h"

namespace Plix10::Ports {

namespace {

// CDC class request SET_LINE_CODING on the data interface.
constexpr uint8_t kClassInterfaceOut = 0x21;
constexpr uint8_t kSetLineCoding = 0x20;
constexpr uint16_t kLineCodingIndex = 1;
// 115200 is 0x0001C200, so the request carries the rate as the bytes 00 C2 01 00.
constexpr uint32_t kLineRate = 115200;

}  // namespace

// The emptiness test has to come first, since front() on an empty list is undefined.
bool AndroidUsbCdcPort::checkInterface(const UsbInterfaceDescriptor& descriptor) const {
  return !descriptor.altSettings.empty() && descriptor.altSettings.front().interfaceClass == kDataInterfaceClass;
}

// The base open throws on failure, so the line settings go out only once the interface is claimed.
void AndroidUsbCdcPort::open() {
  AndroidUsbPort::open();
  setLineCoding();
}

void AndroidUsbCdcPort::setLineCoding() {
  // Rate (32 bits, little-endian), one stop bit, no parity, 8 data bits.
  unsigned char coding[7] = {static_cast<unsigned char>(kLineRate & 0xFF),
                             static_cast<unsigned char>((kLineRate >> 8) & 0xFF),
                             static_cast<unsigned char>((kLineRate >> 16) & 0xFF),
                             static_cast<unsigned char>((kLineRate >> 24) & 0xFF),
                             0,
                             0,
                             8};
  // The register runs its own rate; a refusal changes nothing.
  controlTransfer(kClassInterfaceOut, kSetLineCoding, 0, kLineCodingIndex, coding, sizeof(coding),
                  static_cast<unsigned int>(usbTimings().transferTimeout));
}

int AndroidUsbCdcPort::write(const unsigned char* data, int size) {
  // Raised before the lock is asked for, so that a polling reader sees it and pauses; cleared as
  // soon as the lock is held.
  writerWaiting_ = true;
  Utils::Threading::ScopedMutex guard(locker());
  writerWaiting_ = false;
  if (!hasHandle() || !isOpened()) return -1;
  if (size <= 0) return 0;
  const unsigned int timeout = static_cast<unsigned int>(usbTimings().transferTimeout);
  int sent = 0;
  // A transfer may take only part of the data: with size 10 and pieces of 3 and 2, the third
  // transfer starts at offset 5. The time limit applies to each transfer, not to the whole write.
  while (sent < size) {
    int transferred = 0;
    // libusb does not write through the pointer on an OUT transfer.
    auto* chunk = const_cast<unsigned char*>(data + sent);
    const int result = session()->bulkTransfer(endpointOut(), chunk, size - sent, transferred, timeout);
    if (transferred > 0 && dumpsBytes())
      Logger::instance().dump(Logger::Debug, TAG, L"write:", chunk, transferred, size);
    if (result < 0) {
      Logger::instance().error(TAG, L"write error (%ls)", usbError(result).c_str());
      return -1;
    }
    if (transferred <= 0) {
      // A device that takes nothing without an error would hold the writer forever.
      Logger::instance().error(TAG, L"write error (%ls)", usbError(kUsbErrorTimeout).c_str());
      return -1;
    }
    sent += transferred;
  }
  return size;
}

int AndroidUsbCdcPort::read(unsigned char* buffer, int size) {
  // The pause comes before the lock is taken; sleeping with it held would keep the waiting writer
  // out.
  if (writerWaiting_) std::this_thread::sleep_for(std::chrono::milliseconds(usbTimings().writerPause));
  Utils::Threading::ScopedMutex guard(locker());
  if (!hasHandle()) return -1;
  if (size <= 0) return 0;
  // Bytes left from an earlier read are served first; if they suffice, missing is 0 and no
  // transfer runs.
  int count = takeBuffered(received_, buffer, size);
  const int missing = size - count;
  const int64_t start = monotonicMs();
  int64_t remaining = timeout();
  while (static_cast<int>(received_.size()) < missing) {
    unsigned char chunk[kReadChunk];
    int transferred = 0;
    // libusb waits without end for 0: a zero wait is one short look instead.
    const auto wait = static_cast<unsigned int>(std::max<int64_t>(remaining, 1));
    const int result = session()->bulkTransfer(endpointIn(), chunk, kReadChunk, transferred, wait);
    if (transferred > 0) {
      received_.append(chunk, static_cast<size_t>(transferred));
      if (dumpsBytes()) Logger::instance().dump(Logger::Debug, TAG, L"add:", chunk, transferred, -1);
    } else if (result != 0 && result != kUsbErrorTimeout) {
      Logger::instance().info(TAG, L"error [%d] while read", result);
      return -1;
    }
    // Measured from the start of the read, so the timeout bounds the whole read however many
    // chunks arrive.
    remaining = timeout() - (monotonicMs() - start);
    if (remaining <= 0) break;
  }
  count += takeBuffered(received_, buffer + count, missing);
  if (dumpsBytes()) Logger::instance().dump(Logger::Debug, TAG, L"read:", buffer, count, size);
  return count;
}

void AndroidUsbCdcPort::purge(bool flag) {
  (void)flag;
  Utils::Threading::ScopedMutex guard(locker());
  received_.clear();
}

}  // namespace Plix10::Ports
