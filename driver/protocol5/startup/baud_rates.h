// The rates a reconnection tries: the configured one first, then the
// register's usual fast rates. Each user keeps its own process-wide list,
// built once from the settings of the first device that needs it.
#pragma once

#include <vector>

namespace Plix10::FiscalPrinter::Quen {

std::vector<int> reconnectionBaudRates(int configuredRate);

}  // namespace Plix10::FiscalPrinter::Quen
