// Counts running workers, as the services wait for their cloud exchange to
// end. Copies share one count, so a worker thread keeps it alive even when
// its starter has gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Trevo::Clients {

class WaitGroup {
 public:
  void add(int n = 1) {
    std::lock_guard lock(state_->mutex);
    state_->count += n;
  }
  void done() {
    std::lock_guard lock(state_->mutex);
    if (--state_->count <= 0) state_->zero.notify_all();
  }
  void wait() const {
    std::unique_lock lock(state_->mutex);
    state_->zero.wait(lock, [&] { return state_->count <= 0; });
  }
  // False when some are still running after the given time.
  bool waitFor(std::chrono::nanoseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->zero.wait_for(lock, limit, [&] { return state_->count <= 0; });
  }
  int count() const {
    std::lock_guard lock(state_->mutex);
    return state_->count;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable zero;
    int count = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace Trevo::Clients
