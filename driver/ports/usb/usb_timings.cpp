/*
 * Holds the process-wide timings behind a mutex; readers get a copy, so a later change does not
 * affect values already taken.
 */
#include "driver/ports/usb/usb_timings.h"

#include <mutex>

namespace Plix10::Ports {

namespace {
std::mutex timingsMutex;
UsbTimings current;
}  // namespace

UsbTimings usbTimings() {
  std::lock_guard<std::mutex> lock(timingsMutex);
  return current;
}

void setUsbTimings(const UsbTimings& timings) {
  std::lock_guard<std::mutex> lock(timingsMutex);
  current = timings;
}

}  // namespace Plix10::Ports
