// Counts the agent's running components and window tasks, so that the stop
// can wait for them, with a bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Nox::App {

class WaitGroup {
 public:
  void Add(int n = 1) {
    std::lock_guard lock(mutex_);
    running_ += n;
  }
  void Done() {
    std::lock_guard lock(mutex_);
    if (--running_ <= 0) idle_.notify_all();
  }
  // True when the count reached zero within the limit.
  bool WaitFor(std::chrono::nanoseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [&] { return running_ <= 0; });
  }
  int Running() {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

// Holds one place in the group for as long as it lives.
class WaitGroupPlace {
 public:
  explicit WaitGroupPlace(WaitGroup& group) : group_(group) { group_.Add(); }
  ~WaitGroupPlace() { group_.Done(); }
  WaitGroupPlace(const WaitGroupPlace&) = delete;
  WaitGroupPlace& operator=(const WaitGroupPlace&) = delete;

 private:
  WaitGroup& group_;
};

}  // namespace Nox::App
