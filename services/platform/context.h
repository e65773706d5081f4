// A cancellable context with an optional deadline, as the programs pass one
// to every operation that waits. Its two errors carry Go's texts, which the
// programs log and compare by identity.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "services/platform/error.h"

namespace Plix10::Services {

class TimeSource;

// "context canceled" and "context deadline exceeded", each one fixed object.
const Error& contextCanceled();
const Error& contextDeadlineExceeded();

// A number no other context key has, for keys of every value type.
uint64_t nextContextKeyId();

// A key for a value a context carries. Each key made is distinct from every
// other, even of the same type and name, so two packages never read each
// other's values by accident; copies of a key are the same key.
template <class T>
class ContextKey {
 public:
  // The name is for reading the code and the debugger only.
  explicit ContextKey(const char* name) : id_(nextContextKeyId()), name_(name) {}
  uint64_t id() const { return id_; }
  const char* name() const { return name_; }

 private:
  uint64_t id_;
  const char* name_;
};

class Context {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // The background context: never ends.
  Context();

  // A child that ends with its parent or when cancel is called.
  static Context withCancel(const Context& parent);
  // A child that also ends at the deadline on the given time source. The
  // deadline is noticed by the waits that use the context (sleeps, command
  // runs, requests) and by done(); no timer thread runs for it.
  static Context withDeadline(const Context& parent, TimePoint deadline, std::shared_ptr<TimeSource> time);
  static Context withTimeout(const Context& parent, std::chrono::nanoseconds timeout, std::shared_ptr<TimeSource> time);

  // A child carrying value under key, and everything the parent carries;
  // it ends with its parent. The value is fixed once carried: readers
  // share it and never see it change.
  template <class T>
  static Context withValue(const Context& parent, const ContextKey<T>& key, T value) {
    return withErasedValue(parent, key.id(), std::make_shared<const T>(std::move(value)));
  }
  // The value carried under key by this context or the nearest of its
  // ancestors; empty when none carries one.
  template <class T>
  std::shared_ptr<const T> value(const ContextKey<T>& key) const {
    return std::static_pointer_cast<const T>(findValue(key.id()));
  }

  void cancel() const;
  bool done() const;
  // Empty while the context runs, then one of the two fixed errors.
  Error err() const;
  std::optional<TimePoint> deadline() const;
  // The time source whose clock the deadline is read on (the system's for
  // contexts without one).
  std::shared_ptr<TimeSource> timeSource() const;

  // Calls action once when the context ends (at once when it has ended);
  // the action stops being called once the subscription is gone.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    // Dropping a subscription (or assigning over it) waits for its action
    // if another thread is calling it right now.
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

   private:
    friend class Context;
    void release();
    struct Shared;
    std::shared_ptr<Shared> shared_;
    uint64_t id_ = 0;
  };
  [[nodiscard]] Subscription onDone(std::function<void()> action) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  static Context withErasedValue(const Context& parent, uint64_t keyId, std::shared_ptr<const void> value);
  std::shared_ptr<const void> findValue(uint64_t keyId) const;
  std::shared_ptr<State> state_;
};

}  // namespace Plix10::Services
