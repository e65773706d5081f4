#include "services/platform/context.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "services/platform/time_source.h"

namespace Plix10::Services {

struct Context::Subscription::Shared {
  std::mutex mutex;
  std::condition_variable actionEnded;
  Error err;
  uint64_t nextId = 1;
  std::vector<std::pair<uint64_t, std::function<void()>>> actions;
  // The action being called by finish() and the thread calling it, so that
  // a subscription dropped meanwhile waits for it instead of returning while
  // the action still reads what its owner is about to destroy.
  uint64_t running = 0;
  std::thread::id runner;

  void finish(const Error& reason) {
    {
      std::lock_guard lock(mutex);
      if (err) return;
      err = reason;
    }
    // One action at a time, taken under the lock: an action whose
    // subscription went before its turn is never called.
    for (;;) {
      std::function<void()> action;
      {
        std::lock_guard lock(mutex);
        if (actions.empty()) return;
        running = actions.front().first;
        runner = std::this_thread::get_id();
        action = std::move(actions.front().second);
        actions.erase(actions.begin());
      }
      action();
      {
        std::lock_guard lock(mutex);
        running = 0;
      }
      actionEnded.notify_all();
    }
  }

  void unsubscribe(uint64_t id) {
    std::unique_lock lock(mutex);
    std::erase_if(actions, [id](const auto& entry) { return entry.first == id; });
    // The action may drop its own subscription; waiting there would never end.
    if (runner != std::this_thread::get_id()) actionEnded.wait(lock, [&] { return running != id; });
  }
};

// One carried value; the chain runs towards the background context, so the
// nearest carrier of a key wins, as a child's value hides its parent's.
struct CarriedValue {
  uint64_t keyId;
  std::shared_ptr<const void> value;
  std::shared_ptr<const CarriedValue> next;
};

struct Context::State {
  std::shared_ptr<Subscription::Shared> shared = std::make_shared<Subscription::Shared>();
  std::optional<TimePoint> deadline;
  std::shared_ptr<TimeSource> time;
  std::shared_ptr<const CarriedValue> values;
  // Keeps the child registered with its parent for as long as it lives.
  Subscription parentLink;
};

uint64_t nextContextKeyId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

const Error& contextCanceled() {
  static const Error error = newError("context canceled");
  return error;
}

const Error& contextDeadlineExceeded() {
  static const Error error = newError("context deadline exceeded");
  return error;
}

Context::Subscription::~Subscription() { release(); }

Context::Subscription& Context::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    release();
    shared_ = std::move(other.shared_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Context::Subscription::release() {
  if (!shared_) return;
  shared_->unsubscribe(id_);
  shared_.reset();
}

Context::Context() : state_(std::make_shared<State>()) {}

Context Context::withCancel(const Context& parent) {
  auto state = std::make_shared<State>();
  state->deadline = parent.state_->deadline;
  state->time = parent.state_->time;
  state->values = parent.state_->values;
  std::weak_ptr<Subscription::Shared> child = state->shared;
  std::weak_ptr<Subscription::Shared> parentShared = parent.state_->shared;
  state->parentLink = parent.onDone([child, parentShared] {
    auto alive = child.lock();
    auto from = parentShared.lock();
    if (alive && from) {
      Error reason;
      {
        std::lock_guard lock(from->mutex);
        reason = from->err;
      }
      alive->finish(reason);
    }
  });
  return Context(std::move(state));
}

Context Context::withDeadline(const Context& parent, TimePoint deadline, std::shared_ptr<TimeSource> time) {
  Context child = withCancel(parent);
  if (!child.state_->deadline || deadline < *child.state_->deadline) {
    child.state_->deadline = deadline;
    child.state_->time = std::move(time);
  }
  child.done();  // a deadline already past ends the context at once
  return child;
}

Context Context::withTimeout(const Context& parent, std::chrono::nanoseconds timeout,
                             std::shared_ptr<TimeSource> time) {
  const auto now = time->now();
  return withDeadline(parent, now + std::chrono::duration_cast<std::chrono::system_clock::duration>(timeout),
                      std::move(time));
}

Context Context::withErasedValue(const Context& parent, uint64_t keyId, std::shared_ptr<const void> value) {
  // A child of its own rather than the parent's state: cancelling the
  // child must never end the parent.
  Context child = withCancel(parent);
  child.state_->values =
      std::make_shared<const CarriedValue>(CarriedValue{keyId, std::move(value), parent.state_->values});
  return child;
}

std::shared_ptr<const void> Context::findValue(uint64_t keyId) const {
  for (const CarriedValue* node = state_->values.get(); node; node = node->next.get())
    if (node->keyId == keyId) return node->value;
  return {};
}

void Context::cancel() const { state_->shared->finish(contextCanceled()); }

bool Context::done() const { return err() != nullptr; }

Error Context::err() const {
  {
    std::lock_guard lock(state_->shared->mutex);
    if (state_->shared->err) return state_->shared->err;
  }
  if (state_->deadline && state_->time && state_->time->now() >= *state_->deadline) {
    state_->shared->finish(contextDeadlineExceeded());
    std::lock_guard lock(state_->shared->mutex);
    return state_->shared->err;
  }
  return {};
}

std::optional<Context::TimePoint> Context::deadline() const { return state_->deadline; }

std::shared_ptr<TimeSource> Context::timeSource() const { return state_->time ? state_->time : systemTime(); }

Context::Subscription Context::onDone(std::function<void()> action) const {
  Subscription subscription;
  auto& shared = state_->shared;
  {
    std::lock_guard lock(shared->mutex);
    if (!shared->err) {
      subscription.shared_ = shared;
      subscription.id_ = shared->nextId++;
      shared->actions.emplace_back(subscription.id_, std::move(action));
      return subscription;
    }
  }
  action();
  return subscription;
}

}  // namespace Plix10::Services
