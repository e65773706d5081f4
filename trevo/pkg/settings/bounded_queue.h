// A queue of fixed room that can be closed, as the services hand records
// between tasks: putting never waits when asked not to, and a reader learns
// of the close by getting nothing.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "services/platform/context.h"

namespace Trevo::Settings {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t room) : room_(room) {}

  // False when the queue is full or closed.
  bool tryPut(T value) {
    std::lock_guard lock(mutex_);
    if (closed_ || items_.size() >= room_) return false;
    items_.push_back(std::move(value));
    changed_.notify_all();
    return true;
  }
  // Waits for room; false when the queue was closed first.
  bool put(T value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || items_.size() < room_; });
    if (closed_) return false;
    items_.push_back(std::move(value));
    changed_.notify_all();
    return true;
  }
  // The next value; nothing once the queue is closed and empty, or when
  // the context ends first (tell them apart with closed()).
  std::optional<T> take(const Plix10::Services::Context& context = {}) {
    auto subscription = context.onDone([this] {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty() || closed_ || context.done(); });
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return value;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  const size_t room_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace Trevo::Settings
