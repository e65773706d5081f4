#include "driver/utils/time_utils.h"

#include <atomic>
#include <cerrno>

namespace Plix10::Utils {

namespace {

std::atomic<TimeUtils::TickSource> g_tickSource{nullptr};
std::atomic<TimeUtils::WallClockSource> g_wallClockSource{nullptr};

uint32_t monotonicTick() {
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0xFFFFFFFFu;
  // Unsigned arithmetic keeps the low 32 bits: the tick wraps every ~49 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

uint32_t TimeUtils::tickCount() {
  TickSource source = g_tickSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : monotonicTick();
}

void TimeUtils::setTickSource(TickSource source) { g_tickSource.store(source, std::memory_order_release); }

void TimeUtils::msleep(int ms) {
  if (ms <= 0) return;
  struct timespec left;
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool TimeUtils::wait(uint32_t start, uint32_t timeout) {
  // Counting forward from start modulo 2^32: a start taken just before the
  // tick wraps still measures the true elapsed time after the wrap.
  return elapsed(start, tickCount()) < timeout;
}

time_t TimeUtils::tmToTime(const struct tm& fields) {
  struct tm copy = fields;
  return timegm(&copy);
}

struct tm TimeUtils::timeToTm(time_t seconds, bool* ok) {
  struct tm fields {};
  const bool converted = gmtime_r(&seconds, &fields) != nullptr;
  if (!converted) fields = tm{};
  if (ok != nullptr) *ok = converted;
  return fields;
}

long TimeUtils::tzOffset(const struct tm& local, const struct tm& utc) {
  long offset = (local.tm_hour - utc.tm_hour) * 3600L + (local.tm_min - utc.tm_min) * 60L + (local.tm_sec - utc.tm_sec);
  const int dayDifference = local.tm_mday - utc.tm_mday;
  // The local day is ahead by one, or wrapped back across a month end.
  if (dayDifference == 1 || dayDifference < -1) offset += 86400;
  // The local day is behind by one, or wrapped forward across a month end.
  if (dayDifference == -1 || dayDifference > 1) offset -= 86400;
  return offset;
}

long TimeUtils::tzOffset(bool dst) {
  const time_t now = time(nullptr);
  struct tm local {};
  struct tm utc {};
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  if (!dst) return tzOffset(local, utc);
  // Both forms read back as local time. The UTC fields are read with the
  // daylight-saving state of now; gmtime's own flag (always "no") would drop
  // the summer hour from the offset.
  utc.tm_isdst = local.tm_isdst;
  return static_cast<long>(difftime(mktime(&local), mktime(&utc)));
}

time_t TimeUtils::currentTime() {
  WallClockSource source = g_wallClockSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : time(nullptr) + tzOffset(false);
}

void TimeUtils::setWallClockSource(WallClockSource source) {
  g_wallClockSource.store(source, std::memory_order_release);
}

struct tm TimeUtils::currentTimeTM() {
  const time_t now = time(nullptr);
  struct tm fields {};
  localtime_r(&now, &fields);
  return fields;
}

struct tm TimeUtils::currentUTCTimeTM() {
  const time_t now = time(nullptr);
  struct tm fields {};
  gmtime_r(&now, &fields);
  return fields;
}

std::string TimeUtils::timeToString(time_t seconds) {
  bool ok = false;
  const struct tm fields = timeToTm(seconds, &ok);
  if (!ok) return {};
  char text[64];
  const size_t length = strftime(text, sizeof text, "%d.%m.%y %H:%M:%S", &fields);
  return std::string(text, length);
}

bool TimeUtils::checkDiv(time_t a, time_t b, int minutes) {
  const long long difference = static_cast<long long>(a) - static_cast<long long>(b);
  const long long span = static_cast<long long>(minutes) * 60;
  return difference <= span && -difference <= span;
}

}  // namespace Plix10::Utils
