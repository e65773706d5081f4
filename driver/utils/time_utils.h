// Clocks and time conversions of the driver.
//
// A date-time value of the driver is a count of seconds since 1970 holding
// the local wall-clock time as if it were UTC: currentTime() adds the zone
// offset once, and tmToTime/timeToTm convert with UTC rules, so the fields a
// caller sets reach the cash register unchanged.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Plix10::Utils {

class TimeUtils {
 public:
  // A replacement for the monotonic clock; used by tests to put the tick
  // anywhere, the wrap at 2^32 included.
  using TickSource = uint32_t (*)();

  // Milliseconds of the monotonic clock, wrapping at 2^32; 0xFFFFFFFF when
  // the clock cannot be read.
  static uint32_t tickCount();
  // Installs `source` in place of the monotonic clock (nullptr restores it).
  // Process-wide: meant for tests only.
  static void setTickSource(TickSource source);

  // Sleeps `ms` milliseconds, going on after a signal; a negative count does
  // not sleep.
  static void msleep(int ms);

  // True while fewer than `timeout` milliseconds have passed since the tick
  // `start`. The elapsed time is counted modulo 2^32, so a wait across the
  // wrap of the tick goes on for its whole span.
  static bool wait(uint32_t start, uint32_t timeout);
  // Milliseconds from the tick `start` to the tick `now`, modulo 2^32.
  static uint32_t elapsed(uint32_t start, uint32_t now) { return now - start; }

  // Seconds since the epoch of the fields read as UTC.
  static time_t tmToTime(const struct tm& fields);
  // The UTC fields of `seconds`; all fields 0 and *ok false when it cannot be
  // converted.
  static struct tm timeToTm(time_t seconds, bool* ok = nullptr);

  // The local zone's offset from UTC now, in seconds, east positive. With
  // `dst` false it comes from the fields of the two broken-down forms; with
  // `dst` true from converting both back as local time, which also shows a
  // daylight-saving difference between them.
  static long tzOffset(bool dst);
  // The field-based offset between the local and the UTC broken-down forms
  // of one moment (what tzOffset(false) computes for now).
  static long tzOffset(const struct tm& local, const struct tm& utc);

  // UTC now plus tzOffset(false): the driver's date-time of the wall clock.
  static time_t currentTime();
  // A replacement for currentTime(), answering the driver's date-time
  // itself; used by tests to put the computer's clock at a known moment.
  using WallClockSource = time_t (*)();
  // Installs `source` in place of the wall clock of currentTime() (nullptr
  // restores it). Process-wide: meant for tests only.
  static void setWallClockSource(WallClockSource source);
  static struct tm currentTimeTM();
  static struct tm currentUTCTimeTM();

  // "%d.%m.%y %H:%M:%S" of timeToTm(seconds); empty when that fails.
  static std::string timeToString(time_t seconds);

  // True when the two second counts differ by at most `minutes` minutes.
  static bool checkDiv(time_t a, time_t b, int minutes);
};

}  // namespace Plix10::Utils
