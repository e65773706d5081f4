// How the driver talks to the marking server: retries, waits and the pause
// between attempts, kept by the register in its settings group ")G" in
// whole seconds.
#pragma once

#include <cstdint>

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

struct MarkingExchangeSettings {
  uint16_t retries = 0;
  int connectTimeout = 5000;   // ms
  int responseTimeout = 5000;  // ms
  int retryDelay = 300;        // ms

  // Errors of the exchange reach the caller; a short group gives the
  // defaults.
  static MarkingExchangeSettings read(Quen50FiscalPrinter& printer);
};

}  // namespace Plix10::FiscalPrinter::Quen
