// A queue of capacity one, as the token manager's signals and the poller's
// new delays need: a put that waits while the queue is full, a put that
// never waits, and takes with or without waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "services/platform/context.h"

namespace Nox::Auth {

template <class T>
class SingleSlotQueue {
 public:
  // Waits while full.
  void put(T value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !slot_; });
    slot_ = std::move(value);
    changed_.notify_all();
  }
  // False when full.
  bool tryPut(T value) {
    std::lock_guard lock(mutex_);
    if (slot_) return false;
    slot_ = std::move(value);
    changed_.notify_all();
    return true;
  }
  std::optional<T> tryTake() {
    std::lock_guard lock(mutex_);
    std::optional<T> value = std::move(slot_);
    slot_.reset();
    changed_.notify_all();
    return value;
  }
  // Waits up to timeout (real time) for a value.
  std::optional<T> take(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return slot_.has_value(); })) return std::nullopt;
    std::optional<T> value = std::move(slot_);
    slot_.reset();
    changed_.notify_all();
    return value;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> slot_;
};

struct Signal {};

}  // namespace Nox::Auth
