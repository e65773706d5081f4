// Every wait of the service programs (back-offs, retries, watchers, windows,
// watchdogs, pauses of seconds to hours) goes through a time source, so that
// tests run them on a fake clock and never wait real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "services/platform/context.h"

namespace Plix10::Services {

class TimeSource {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~TimeSource() = default;
  virtual TimePoint now() const = 0;
  // Waits the duration or until the context ends, whichever comes first.
  // True when the whole wait passed with the context still running.
  virtual bool sleep(std::chrono::nanoseconds duration, const Context& context) = 0;
};

// The system's clock and real waits.
std::shared_ptr<TimeSource> systemTime();

// A clock that moves only when told. By default a sleep moves it forward at
// once by the time asked (the wait is recorded), so code that backs off
// runs in no time; in manual mode a sleep blocks until advance() moves the
// clock past its end, for code that runs in another thread.
class FakeTime : public TimeSource {
 public:
  explicit FakeTime(TimePoint start = TimePoint(std::chrono::seconds(1798761600)), bool manual = false)
      : now_(start), manual_(manual) {}

  TimePoint now() const override;
  bool sleep(std::chrono::nanoseconds duration, const Context& context) override;

  void advance(std::chrono::nanoseconds by);
  void set(TimePoint to);
  // The waits asked for, in order.
  std::vector<std::chrono::nanoseconds> sleeps() const;
  // Blocks (real time, up to a generous bound) until count sleeps are
  // waiting in manual mode; false if they never came.
  bool waitForSleepers(size_t count);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint now_;
  bool manual_;
  std::vector<std::chrono::nanoseconds> sleeps_;
  size_t sleeping_ = 0;
};

// Ticks every period on a time source; a tick that is late is given at once
// and the next one counted from then, as Go's ticker drops the missed ones.
class Ticker {
 public:
  Ticker(std::shared_ptr<TimeSource> time, std::chrono::nanoseconds period);
  // Waits for the next tick; false when the context ended first.
  bool next(const Context& context);
  void reset(std::chrono::nanoseconds period);

 private:
  std::shared_ptr<TimeSource> time_;
  std::chrono::nanoseconds period_;
  TimeSource::TimePoint due_;
};

}  // namespace Plix10::Services
