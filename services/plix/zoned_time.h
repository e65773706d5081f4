// A point in time with the zone offset it was given in. The driver takes
// and gives civil fields without a zone, so the offset decides the fields.
#pragma once

#include <array>
#include <chrono>

namespace Plix10::Services::Plix {

struct ZonedTime {
  std::chrono::system_clock::time_point time;
  int offsetSeconds = 0;  // east of UTC
};

// year, month 1-12, day, hour, minute, second in the value's own zone.
using CivilFields = std::array<int, 6>;
CivilFields civilFields(const ZonedTime& value);
// The fields read as the machine's local time; out-of-range fields carry
// over as a calendar does (month 13 is January of the next year).
ZonedTime localTimeFromFields(const CivilFields& fields);

}  // namespace Plix10::Services::Plix
