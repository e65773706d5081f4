// The waits and pauses of the USB-CDC link and the register's USB port in one
// place. The defaults are the device's; tests scale them down so that the
// reopen paths run in milliseconds.
#pragma once

#include <initializer_list>

namespace Plix10::Ports {

struct UsbTimings {
  int reopenPause = 1000;        // between closing and opening again
  int reopenWindow = 5000;       // the link's reopen keeps trying this long
  int writerPause = 50;          // a read lets a waiting writer go first
  int transferTimeout = 1000;    // each bulk write, the line coding request
  int clearHaltTimeout = 10000;  // clearing a stalled endpoint

  static UsbTimings scaled(int divisor) {
    UsbTimings t;
    for (int* value : {&t.reopenPause, &t.reopenWindow, &t.writerPause, &t.transferTimeout, &t.clearHaltTimeout}) {
      *value = *value / divisor > 0 ? *value / divisor : 1;
    }
    return t;
  }
};

// The process's timings; tests install scaled ones and restore the defaults.
UsbTimings usbTimings();
void setUsbTimings(const UsbTimings& timings);

}  // namespace Plix10::Ports
