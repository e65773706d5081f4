/*
 * Writes the calendar time and then the zone offset into one stack buffer, the second part
 * starting on the terminator of the first.
 */
#include "driver/scripts/date_time_text.h"

#include <cstdio>
#include <cstdlib>

#include "driver/utils/encodings.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Tasks {

std::wstring doGetDateTime(const struct tm& localTime) {
  char text[64] = {};
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &localTime);
  // Seconds of an old local mean time are dropped, not rounded.
  const long minutes = Utils::TimeUtils::tzOffset(false) / 60;
  const long absolute = std::labs(minutes);
  // The sign is printed apart from the digits: -210 minutes give '-', 210 / 60 = 3 and 210 % 60 =
  // 30, so "-03:30".
  std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld", minutes < 0 ? '-' : '+', absolute / 60,
                absolute % 60);
  return Utils::Encodings::utf8_to_wstr(text);
}

}  // namespace Plix10::FiscalPrinter::Tasks
