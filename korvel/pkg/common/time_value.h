// Time values as the web server keeps them: civil fields with the zone they
// are read in. The database stores local wall-clock texts without a zone,
// which are read back as UTC fields and may get the local zone attached
// without a shift; the earliest value (year 1) stands for an unreadable text,
// so a plain system_clock point (about ±292 years) cannot hold them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Korvel::Common {

struct TimeValue {
  // The civil fields, counted as if they were UTC.
  std::chrono::sys_seconds fields{};
  // The zone the fields are read in, seconds east of UTC.
  int offsetSeconds = 0;

  bool operator==(const TimeValue&) const = default;
  // The moment the value stands for.
  std::chrono::sys_seconds instant() const { return fields - std::chrono::seconds(offsetSeconds); }
};

// Year 1, 1 January, 00:00:00 UTC.
TimeValue earliestTime();
TimeValue timeFromFields(int year, int month, int day, int hour, int minute, int second, int offsetSeconds = 0);
// The moment in the machine's local zone at that moment.
TimeValue localTime(std::chrono::system_clock::time_point moment);

// A stored date-time text ("2024-01-31 14:05:09", also with "T", fractions
// or a zone as SQLite writes them) as UTC fields; a text that does not read
// as one is the earliest time.
TimeValue timeFromStoredText(std::string_view text);
// The same fields with the machine's local zone attached, without a shift.
TimeValue setCurrentLocal(TimeValue value);

// "2024-01-31T14:05:09+03:00": the offset always numeric, also for UTC.
std::string jsonTimeText(const TimeValue& value);

}  // namespace Korvel::Common
