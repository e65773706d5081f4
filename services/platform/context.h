// A cancellable context with an optional deadline, as the programs pass one
// to every operation that waits. Its two errors carry Go's texts, which the
// programs log and compare by identity.
#pragma once

#include "services/platform/error.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Plix10::Services {

class TimeSource;

// "context canceled" and "context deadline exceeded", each one fixed object.
const Error& contextCanceled();
const Error& contextDeadlineExceeded();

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
    static Context withTimeout(const Context& parent, std::chrono::nanoseconds timeout,
                               std::shared_ptr<TimeSource> time);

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
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription();

    private:
        friend class Context;
        struct Shared;
        std::shared_ptr<Shared> shared_;
        uint64_t id_ = 0;
    };
    [[nodiscard]] Subscription onDone(std::function<void()> action) const;

    struct State;

private:
    explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace Plix10::Services
