// How a JSON task result writes a date-time: ISO 8601 local time with the
// host's zone offset.
#pragma once

#include <ctime>
#include <string>

namespace Plix10::FiscalPrinter::Tasks {

// "%Y-%m-%dT%H:%M:%S" of the local calendar time, then the host's current
// zone offset cut to whole minutes as "+hh:mm" or "-hh:mm".
std::wstring doGetDateTime(const struct tm& localTime);

}  // namespace Plix10::FiscalPrinter::Tasks
