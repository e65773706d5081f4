/*
 * Implements the real clock, a controllable test clock and a ticker that runs on either. Both
 * sleeps end early when the context ends, by waking a condition variable from the context's
 * callback. The fake clock guards its time, its record of sleeps and its count of waiting threads
 * with one mutex. The ticker holds no lock of its own and reaches time only through the source it
 * was given.
 */
#include "services/platform/time_source.h"

#include <thread>

namespace Plix10::Services {
namespace {

class SystemTime : public TimeSource {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }

  bool sleep(std::chrono::nanoseconds duration, const Context& context) override {
    // The wait is measured on the steady clock, so a change of the wall clock during it neither
    // stretches nor shortens it.
    auto wake = std::chrono::steady_clock::now() + duration;
    if (const auto deadline = context.deadline()) {
      // The deadline is a wall-clock point, so only the time left is carried over to the steady
      // clock. With a 30 s sleep and 5 s left, the wake is 5 s from now; a deadline already past
      // gives a wake in the past and no real wait.
      const auto left = *deadline - now();
      if (left < duration) wake = std::chrono::steady_clock::now() + left;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool cancelled = false;
    // The callback captures the mutex, the condition and the flag by reference; they are declared
    // before the subscription and so are destroyed after it.
    auto subscription = context.onDone([&] {
      std::lock_guard lock(mutex);
      cancelled = true;
      ended.notify_all();
    });
    {
      std::unique_lock lock(mutex);
      // The predicate is tested before blocking, so a cancellation that came before this line is
      // not lost, and a spurious wake-up goes back to waiting.
      ended.wait_until(lock, wake, [&] { return cancelled; });
    }
    return !context.done() && !cancelled;
  }
};

}  // namespace

std::shared_ptr<TimeSource> systemTime() {
  // One shared instance for the whole process; the language makes the first initialization of a
  // local static thread-safe.
  static const std::shared_ptr<TimeSource> time = std::make_shared<SystemTime>();
  return time;
}

TimeSource::TimePoint FakeTime::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool FakeTime::sleep(std::chrono::nanoseconds duration, const Context& context) {
  std::unique_lock lock(mutex_);
  // Records the full duration asked for, even when the deadline or a cancellation then cuts the
  // sleep short.
  sleeps_.push_back(duration);
  auto wake = now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
  const auto deadline = context.deadline();
  if (!manual_) {
    if (deadline && *deadline < wake) {
      // The clock stops at the deadline instead of the wake: at 100 s, a 30 s sleep with a
      // deadline at 110 s leaves it at 110 s and returns false. The max keeps a deadline already
      // past from turning the clock back.
      now_ = std::max(now_, *deadline);
      // The context is asked with mutex_ released, since anything it ran that read this clock
      // would block on the same non-recursive mutex.
      lock.unlock();
      context.done();
      return false;
    }
    now_ = wake;
    lock.unlock();
    return !context.done();
  }
  bool cancelled = false;
  // Released before subscribing because the callback locks mutex_ itself; a callback run at once
  // on this thread would otherwise deadlock.
  lock.unlock();
  auto subscription = context.onDone([&] {
    std::lock_guard inner(mutex_);
    cancelled = true;
    changed_.notify_all();
  });
  lock.lock();
  ++sleeping_;
  // Wakes waitForSleepers(), which shares this condition variable with the sleeping threads.
  changed_.notify_all();
  // The wake is an absolute time fixed before the lock was released, so an advance() made while
  // subscribing still counts and the wait then returns at once.
  changed_.wait(lock, [&] { return cancelled || now_ >= wake || (deadline && now_ >= *deadline); });
  --sleeping_;
  lock.unlock();
  return !context.done() && !cancelled;
}

void FakeTime::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  // Sleepers have different wake times, so all are woken and each tests its own.
  changed_.notify_all();
}

void FakeTime::set(TimePoint to) {
  std::lock_guard lock(mutex_);
  now_ = to;
  changed_.notify_all();
}

std::vector<std::chrono::nanoseconds> FakeTime::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

bool FakeTime::waitForSleepers(size_t count) {
  std::unique_lock lock(mutex_);
  // The 30 seconds are real time, so a test whose sleeper never arrives fails instead of hanging.
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return sleeping_ >= count; });
}

Ticker::Ticker(std::shared_ptr<TimeSource> time, std::chrono::nanoseconds period)
    : time_(std::move(time)),
      period_(period),
      due_(time_->now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(period)) {}

bool Ticker::next(const Context& context) {
  const auto now = time_->now();
  // A sleep that was cut short leaves due_ untouched, so the tick is still owed to a later call.
  if (due_ > now && !time_->sleep(due_ - now, context)) return false;
  // Needed for a tick already due, which skips the sleep and with it the sleep's own check of the
  // context.
  if (context.done()) return false;
  const auto fired = time_->now();
  due_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(period_);
  // Advancing from the old due_ keeps small delays from adding up: with a 10 s period, a tick due
  // at 10 and given at 12 is followed by one at 20. If that one is given only at 35, the next due
  // time of 30 is already past, so it becomes 45 and the missed tick is dropped.
  if (due_ <= fired) due_ = fired + std::chrono::duration_cast<std::chrono::system_clock::duration>(period_);
  return true;
}

// Counts the new period from now, whatever was left of the old one.
void Ticker::reset(std::chrono::nanoseconds period) {
  period_ = period;
  due_ = time_->now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(period);
}

}  // namespace Plix10::Services
