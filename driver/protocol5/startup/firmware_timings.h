// The waits around loading firmware and restarting the register. The
// defaults are the register's; tests divide them down so that no test waits
// minutes for a register that restarts in milliseconds.
#pragma once

namespace Plix10::FiscalPrinter::Quen {

struct FirmwareTimings {
  int bootSpeedSwitchPause = 100;     // after the boot loader's speed switch and its start command
  int builtInPrinterSettleF = 20000;  // host terminal F's printer restarts slowly
  int builtInPrinterSettle = 3000;    // the other built-in printers
  int flashReconnectWindow = 300000;  // waiting for a built-in printer after a load
  int reconnectRoundPause = 1000;     // between two reconnection rounds
  int rebootSettle = 3000;            // after the restart command
  int rebootSettleExtra = 3000;       // models that take longer to restart
  int rebootReconnectWindow = 60000;
  int rebootRetryPause = 500;     // the silent restart's pause between attempts
  int packageImageSettle = 5000;  // after each image of a package
  int packageRetryPause = 2000;
  int secondMs = 1000;  // the unit of the caller's time-out in seconds
  int onlineUpdateSettle = 3000;
  int onlineUpdateWindow = 300000;
  int updaterRoundPause = 5000;  // between two rounds of the online updater

  static FirmwareTimings scaled(int divisor) {
    FirmwareTimings t;
    for (int* value : {&t.bootSpeedSwitchPause, &t.builtInPrinterSettleF, &t.builtInPrinterSettle,
                       &t.flashReconnectWindow, &t.reconnectRoundPause, &t.rebootSettle, &t.rebootSettleExtra,
                       &t.rebootReconnectWindow, &t.rebootRetryPause, &t.packageImageSettle, &t.packageRetryPause,
                       &t.secondMs, &t.onlineUpdateSettle, &t.onlineUpdateWindow, &t.updaterRoundPause}) {
      *value = *value / divisor > 0 ? *value / divisor : 1;
    }
    return t;
  }
};

}  // namespace Plix10::FiscalPrinter::Quen
