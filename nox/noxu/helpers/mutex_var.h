// A value that one task writes and others read, under a read-write lock.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace Nox::Noxu::Helpers {

template <class T>
class MutexVar {
 public:
  MutexVar() = default;
  explicit MutexVar(T value) : value_(std::move(value)) {}

  T Get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  T value_{};
  mutable std::shared_mutex mutex_;
};

}  // namespace Nox::Noxu::Helpers
