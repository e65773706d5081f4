#include "nox/noxa/helpers/queue/jitter.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace Nox::Queue {

using Plix10::Services::Context;
using Plix10::Services::Error;

namespace {

constexpr Duration kDefaultSpan = std::chrono::seconds(10);

// A uniform draw over whole nanoseconds in [0, span); span > 0.
Duration randomBelow(Duration span) {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<Duration::rep> draw(0, span.count() - 1);
  std::lock_guard lock(mutex);
  return Duration(draw(generator));
}

}  // namespace

Duration JitterDuration(std::initializer_list<Duration> bounds) {
  Duration lower{0};
  Duration upper{0};
  if (bounds.size() == 1) {
    upper = *bounds.begin();
  } else if (bounds.size() == 2) {
    lower = *bounds.begin();
    upper = *(bounds.begin() + 1);
  }
  if (upper <= Duration::zero()) upper = kDefaultSpan;
  if (lower < Duration::zero()) lower = Duration::zero();
  const Duration lo = std::min(lower, upper);
  const Duration hi = std::max(lower, upper);
  return lo + randomBelow(hi == lo ? kDefaultSpan : hi - lo);
}

Error JitterLock(const Context& context, std::initializer_list<Duration> bounds, Plix10::Services::TimeSource& time) {
  if (Error ended = context.err()) return ended;
  // The sleep runs on a context of its own: an ending caller still waits
  // out the delay, as the callers' spreading of load relies on.
  time.sleep(JitterDuration(bounds), Context());
  return context.err();
}

Error Jitter(const Context& context, const std::function<Error()>& function, std::initializer_list<Duration> bounds,
             Plix10::Services::TimeSource& time) {
  if (Error failed = JitterLock(context, bounds, time)) return failed;
  return function();
}

}  // namespace Nox::Queue
