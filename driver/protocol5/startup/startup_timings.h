// The waits of the device's start-up and service operations in one place.
// The defaults are the register's; tests divide them down so that the
// automatic-model round, the reconnection after initialisation and the
// Bluetooth removal run in milliseconds.
#pragma once

namespace Plix10::FiscalPrinter::Quen {

struct StartupTimings {
  int modelRoundPause = 500;       // between two reads of "22" in the automatic-model round
  int rebootSettle = 3000;         // after "initialise" before the first reconnection
  int reconnectWindow = 120000;    // how long the reconnection keeps trying
  int initDeviceTimeout = 120000;  // the "initialise" command itself
  // A real removal of paired devices ends in seconds; a register that keeps
  // answering "still running" past this is not believed.
  int bluetoothRemovalLimit = 60000;

  // The waits, not the command time-out: the register's own answer time
  // does not shrink for a test.
  static StartupTimings scaled(int divisor) {
    StartupTimings t;
    for (int* value : {&t.modelRoundPause, &t.rebootSettle, &t.reconnectWindow, &t.bluetoothRemovalLimit}) {
      *value = *value / divisor > 0 ? *value / divisor : 1;
    }
    return t;
  }
};

}  // namespace Plix10::FiscalPrinter::Quen
