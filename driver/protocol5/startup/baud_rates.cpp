/*
 * Puts the configured rate first, then 115200 and 57600 unless already present: 57600 gives
 * {57600, 115200}.
 */
#include "driver/protocol5/startup/baud_rates.h"

namespace Plix10::FiscalPrinter::Quen {

std::vector<int> reconnectionBaudRates(int configuredRate) {
  std::vector<int> rates{configuredRate};
  for (int usual : {115200, 57600}) {
    if (usual != configuredRate) rates.push_back(usual);
  }
  return rates;
}

}  // namespace Plix10::FiscalPrinter::Quen
