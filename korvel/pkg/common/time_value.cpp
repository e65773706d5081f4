/*
 * Converts between clock fields with an offset, system time points, database texts and JSON time
 * texts. A stored text is read digit by digit, checked for real calendar ranges and only then
 * turned into fields at offset zero; setCurrentLocal may afterwards attach the local offset
 * without moving the fields. localTime instead shifts a moment into the local zone. Both end in
 * the same pair of fields and offset, which jsonTimeText prints.
 */
#include "korvel/pkg/common/time_value.h"

#include <cstdio>
#include <ctime>

namespace Korvel::Common {

using namespace std::chrono;

TimeValue earliestTime() { return timeFromFields(1, 1, 1, 0, 0, 0); }

// Ranges are not checked here, so a caller with outside input must check them first, as
// timeFromStoredText does.
TimeValue timeFromFields(int year, int month, int day, int hour, int minute, int second, int offsetSeconds) {
  const sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}};
  return {date + hours(hour) + minutes(minute) + seconds(second), offsetSeconds};
}

TimeValue localTime(system_clock::time_point moment) {
  const std::time_t t = system_clock::to_time_t(moment);
  std::tm local{};
  localtime_r(&t, &local);
  // floor drops the fraction towards the past, also before 1970. Adding the offset makes the
  // fields show the local clock, and instant() takes it off again.
  const auto whole = floor<seconds>(moment);
  return {whole + seconds(local.tm_gmtoff), static_cast<int>(local.tm_gmtoff)};
}

namespace {

// Reads exactly width digits. On failure out may hold a part of the number, so the caller must
// give up on the text.
bool readNumber(std::string_view text, size_t at, size_t width, int& out) {
  if (at + width > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

bool validFields(int year, int month, int day, int hour, int minute, int second) {
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  return date.ok() && hour < 24 && minute < 60 && second < 60;
}

}  // namespace

TimeValue timeFromStoredText(std::string_view text) {
  // "YYYY-MM-DD", then optionally " HH:MM[:SS[.fff]]" or with "T"; a zone
  // after it is not part of what SQLite's date-time functions write.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test stands before the reads at 4 and 7, which keeps them inside the text.
  if (!readNumber(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !readNumber(text, 5, 2, month) ||
      text[7] != '-' || !readNumber(text, 8, 2, day))
    return earliestTime();
  size_t at = 10;
  if (at < text.size()) {
    if ((text[at] != ' ' && text[at] != 'T') || !readNumber(text, at + 1, 2, hour) || text.size() < at + 6 ||
        text[at + 3] != ':' || !readNumber(text, at + 4, 2, minute))
      return earliestTime();
    // For "2024-01-31 14:05:09" the hour is read at 11 and the minute at 14, so the seconds' colon
    // is at 16.
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!readNumber(text, at + 1, 2, second)) return earliestTime();
      at += 3;
      if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      }
    }
    if (at < text.size() && text.substr(at) != "Z" && text.substr(at) != "+00:00") return earliestTime();
  }
  // readNumber looks at digits alone, so month 13 or 30 February gets this far.
  if (!validFields(year, month, day, hour, minute, second)) return earliestTime();
  return timeFromFields(year, month, day, hour, minute, second);
}

TimeValue setCurrentLocal(TimeValue value) {
  // The local offset that holds at those wall-clock fields.
  const year_month_day date{floor<days>(value.fields)};
  const auto time = hh_mm_ss(value.fields - floor<days>(value.fields));
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0.
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = static_cast<int>(time.hours().count());
  fields.tm_min = static_cast<int>(time.minutes().count());
  fields.tm_sec = static_cast<int>(time.seconds().count());
  // A negative value lets mktime work out whether daylight saving holds on that date.
  fields.tm_isdst = -1;
  std::time_t moment = std::mktime(&fields);
  // Only the offset is taken from mktime, which may normalize its fields; the value's own fields
  // stay. A failed conversion gives offset zero.
  value.offsetSeconds = moment == static_cast<std::time_t>(-1) ? 0 : static_cast<int>(fields.tm_gmtoff);
  return value;
}

std::string jsonTimeText(const TimeValue& value) {
  const year_month_day date{floor<days>(value.fields)};
  const hh_mm_ss time(value.fields - floor<days>(value.fields));
  const int offsetMinutes = value.offsetSeconds / 60;
  // The sign is printed apart, so hours and minutes come from the magnitude: 19800 seconds are 330
  // minutes, written 05:30.
  const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), value.offsetSeconds < 0 ? '-' : '+', absolute / 60,
                absolute % 60);
  return text;
}

}  // namespace Korvel::Common
