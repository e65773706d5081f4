/*
 * Turns a time point into civil fields by the offset stored with it, and fields into a time point
 * by the machine's own time zone.
 */
#include "services/plix/zoned_time.h"

#include <ctime>

#include "services/platform/go_format.h"

namespace Plix10::Services::Plix {

CivilFields civilFields(const ZonedTime& value) {
  using namespace std::chrono;
  // Rounding down, not towards zero, also holds before 1970: half a second before the epoch
  // becomes second -1, so 23:59:59 of the day before.
  const auto local = floor<seconds>(value.time) + seconds(value.offsetSeconds);
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss clock(local - day);
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count())};
}

ZonedTime localTimeFromFields(const CivilFields& fields) {
  std::tm broken{};
  // tm counts years from 1900 and months from 0.
  broken.tm_year = fields[0] - 1900;
  broken.tm_mon = fields[1] - 1;
  broken.tm_mday = fields[2];
  broken.tm_hour = fields[3];
  broken.tm_min = fields[4];
  broken.tm_sec = fields[5];
  // With -1 mktime finds out itself whether summer time applies.
  broken.tm_isdst = -1;
  // mktime carries out-of-range fields over as the calendar does.
  const auto time = std::chrono::system_clock::from_time_t(std::mktime(&broken));
  return {time, localUtcOffsetSeconds(time)};
}

}  // namespace Plix10::Services::Plix
