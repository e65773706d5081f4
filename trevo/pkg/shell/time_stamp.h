// A point in time as the Trevo local APIs write it: year-month-day "T"
// hours:minutes:seconds and the zone offset ("2020-05-01T10:00:00+03:00"),
// no fractions. The services store local wall-clock readings, so a stamp
// keeps the reading and the offset it is shown with.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace Trevo::Shell {

struct TimeStamp {
  // The wall-clock fields, counted as if they were UTC.
  std::chrono::sys_seconds wall{};
  int offsetSeconds = 0;

  // The instant the reading stands for.
  std::chrono::sys_seconds instant() const { return wall - std::chrono::seconds(offsetSeconds); }
  std::string text() const;
  // The text in JSON quotes.
  std::string json() const { return "\"" + text() + "\""; }
  // Reads the same form (quotes optional); on a parse error the stamp
  // stays unchanged and false is answered.
  bool read(std::string_view text);

  // The stamp of an instant in the machine's local zone.
  static TimeStamp local(std::chrono::system_clock::time_point time);
  // A stored wall-clock text "YYYY-MM-DD HH:MM:SS" shown with the offset.
  static bool fromWallText(std::string_view text, int offsetSeconds, TimeStamp& into);
  // The wall-clock text of the stamp, as the storage keeps it.
  std::string wallText() const;
};

}  // namespace Trevo::Shell
