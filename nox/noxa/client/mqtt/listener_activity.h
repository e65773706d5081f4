// Counts the listener's handlers that are running, so that the listener is
// not destroyed under one, and refuses new ones once it is closing. Bus
// deliveries and MQTT deliveries may still arrive after that.
#pragma once

#include "nox/noxa/client/mqtt/listener.h"

namespace Nox::Mqtt {

class Listener::Activity {
 public:
  class Scope {
   public:
    explicit Scope(Activity& activity) : activity_(activity), entered_(activity.enter()) {}
    ~Scope() {
      if (entered_) activity_.leave();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool entered() const { return entered_; }

   private:
    Activity& activity_;
    bool entered_;
  };

  // Refuses new handlers and waits for the running ones.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    idle_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  bool enter() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    ++running_;
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  bool closed_ = false;
  int running_ = 0;
};

}  // namespace Nox::Mqtt
