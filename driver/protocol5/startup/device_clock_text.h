// The text that sets the register's clock ("A2", and the initialisation's
// date-time): day, month, two-digit year, hours, minutes, seconds.
#pragma once

#include <ctime>
#include <string>

namespace Plix10::FiscalPrinter::Quen {

std::string deviceClockText(const struct tm& fields);

}  // namespace Plix10::FiscalPrinter::Quen
