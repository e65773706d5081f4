/*
 * Turns clock readings into fixed-width text and back, in one form with a zone offset and one
 * without. Both readers go through wallFields and both writers through formatWall, so the two
 * forms share one set of checks. A reader parses into locals first and assigns the stamp once its
 * checks have passed.
 */
#include "trevo/pkg/shell/time_stamp.h"

#include <cstdio>

#include "services/platform/go_format.h"

namespace Trevo::Shell {
using namespace std::chrono;

namespace {

// Needs at least 19 characters, which makes the fixed-position lookups valid; digits are checked
// one by one, so signs and blanks fail. The unparsed tail goes to rest, and the caller decides
// whether it may hold anything.
bool wallFields(std::string_view text, char separator, sys_seconds& into, std::string_view& rest) {
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != separator || text[13] != ':' ||
      text[16] != ':')
    return false;
  int values[6];
  const size_t at[6] = {0, 5, 8, 11, 14, 17};
  const size_t width[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    int value = 0;
    for (size_t k = at[i]; k < at[i] + width[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      value = value * 10 + (text[k] - '0');
    }
    values[i] = value;
  }
  // ok() knows month lengths and leap years: 2024-02-29 passes, 2020-02-30 does not.
  const year_month_day date{year{values[0]}, month{static_cast<unsigned>(values[1])},
                            day{static_cast<unsigned>(values[2])}};
  if (!date.ok() || values[3] > 23 || values[4] > 59 || values[5] > 59) return false;
  into = sys_days{date} + hours{values[3]} + minutes{values[4]} + seconds{values[5]};
  rest = text.substr(19);
  return true;
}

std::string formatWall(sys_seconds wall, char separator) {
  // floor rounds down for readings before 1970 too, so wall - days stays between 0 and 86399
  // seconds.
  const auto days = floor<std::chrono::days>(wall);
  const year_month_day date{days};
  const hh_mm_ss time{wall - days};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), separator,
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace

std::string TimeStamp::text() const {
  // The sign is printed apart from the magnitude: -34200 gives 34200, then 34200 / 3600 = 9 and
  // 570 % 60 = 30, so "-09:30".
  const int offset = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
  return formatWall(wall, 'T') + zone;
}

std::string TimeStamp::wallText() const { return formatWall(wall, ' '); }

bool TimeStamp::read(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  sys_seconds wallRead;
  std::string_view rest;
  if (!wallFields(text, 'T', wallRead, rest) || rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') ||
      rest[3] != ':')
    return false;
  for (size_t i : {1, 2, 4, 5})
    if (rest[i] < '0' || rest[i] > '9') return false;
  const int hoursPart = (rest[1] - '0') * 10 + (rest[2] - '0');
  const int minutesPart = (rest[4] - '0') * 10 + (rest[5] - '0');
  if (hoursPart > 23 || minutesPart > 59) return false;
  wall = wallRead;
  offsetSeconds = (rest[0] == '-' ? -1 : 1) * (hoursPart * 3600 + minutesPart * 60);
  return true;
}

TimeStamp TimeStamp::local(system_clock::time_point time) {
  TimeStamp stamp;
  stamp.offsetSeconds = Plix10::Services::localUtcOffsetSeconds(time);
  // Adding the offset to the UTC seconds gives the local reading: 07:00:00 UTC with 10800 becomes
  // 10:00:00, and instant() subtracts it again.
  stamp.wall = floor<seconds>(time) + seconds(stamp.offsetSeconds);
  return stamp;
}

bool TimeStamp::fromWallText(std::string_view text, int offsetSeconds, TimeStamp& into) {
  sys_seconds wallRead;
  std::string_view rest;
  if (!wallFields(text, ' ', wallRead, rest) || !rest.empty()) return false;
  into.wall = wallRead;
  into.offsetSeconds = offsetSeconds;
  return true;
}

}  // namespace Trevo::Shell
