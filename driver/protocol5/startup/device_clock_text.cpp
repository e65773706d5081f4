/*
 * Formats the fields as given, without separators: 5 March 2024, 14:07:09 becomes "050324140709".
 */
#include "driver/protocol5/startup/device_clock_text.h"

namespace Plix10::FiscalPrinter::Quen {

std::string deviceClockText(const struct tm& fields) {
  char text[128];
  const size_t length = std::strftime(text, sizeof text, "%d%m%y%H%M%S", &fields);
  return std::string(text, length);
}

}  // namespace Plix10::FiscalPrinter::Quen
