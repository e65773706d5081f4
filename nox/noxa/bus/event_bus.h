// The agent's in-process publish/subscribe bus. Components never call each
// other: they publish typed records on named topics and subscribe to them.
// A synchronous subscriber runs on the publisher's thread, after the
// registry's lock is released, so that a handler that waits stalls its own
// publisher only; every asynchronous delivery gets a thread of its own,
// because handlers wait seconds to minutes and a fixed pool would starve.
//
// A request/answer call is matched to its answer inside the bus: the
// envelope of every publication carries the id of the call it belongs to,
// handed on to everything a handler publishes while it runs for it.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "nox/noxa/bus/topic.h"
#include "nox/noxa/logger/logger.h"
#include "services/platform/error.h"
#include "services/platform/random.h"
#include "services/platform/time_source.h"

namespace Nox::Bus {

// One publication as the registry hands it to subscribers.
struct Envelope {
  std::string topic;
  std::any value;
  // The call this publication belongs to; empty when none.
  std::string callId;
};

template <class Resp>
struct CallOptions {
  // One call of the exchange waits at a time: for exchanges whose answers
  // come from other handlers than the request's and so carry no call id.
  bool serialise = false;
  // Answers that fail it are not this call's.
  std::function<bool(const Resp&)> accept;
};

struct BusOptions {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom();
};

class EventBus {
 public:
  using RawHandler = std::function<void(const Envelope&)>;
  using Observer = std::function<void(const Envelope&)>;

  explicit EventBus(std::shared_ptr<const Logging::Logger> logger, BusOptions options = {});
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  template <class T>
  void Publish(const Topic<T>& topic, T payload) {
    publishRaw(topic.Name, std::any(std::move(payload)));
  }

  template <class T>
  void Subscribe(const Topic<T>& topic, std::function<void(const T&)> handler) {
    subscribeTyped(topic, std::move(handler), false);
  }

  template <class T>
  void SubscribeSync(const Topic<T>& topic, std::function<void(const T&)> handler) {
    subscribeTyped(topic, std::move(handler), true);
  }

  // Publishes build(call id) on the request topic and waits up to timeout
  // for the first fitting answer on the answer topic.
  template <class Req, class Resp>
  Plix10::Services::Result<Resp> CallWithResponse(const Topic<Req>& request, const Topic<Resp>& answer,
                                                  const std::function<Req(const std::string&)>& build,
                                                  std::chrono::nanoseconds timeout, CallOptions<Resp> options = {}) {
    auto accept = [check = std::move(options.accept)](const std::any& value) {
      const auto* typed = std::any_cast<Resp>(&value);
      return typed && (!check || check(*typed));
    };
    auto result = callRaw(
        request.Name, answer.Name, [&](const std::string& id) { return std::any(build(id)); }, accept, timeout,
        options.serialise);
    if (!result) return result.error();
    return std::any_cast<Resp>(std::move(*result));
  }

  // The registry's operations by topic name.
  Plix10::Services::Result<uint64_t> subscribeRaw(const std::string& topic, bool sync, RawHandler handler);
  // "topic %s doesn't exist" when the topic has no subscription at all.
  // A publication already under way on another thread may still run the
  // handler after this returns, synchronous or not: a handler owns what
  // it touches (as the call's answer handler does) or outlives the bus.
  Plix10::Services::Error unsubscribeRaw(const std::string& topic, uint64_t id);
  void publishRaw(const std::string& topic, std::any value);

  // For tests and the bench: the subscriptions of a topic, every
  // publication as it is made (under the registry's lock, so in order),
  // and the deliveries still running (a synchronous one counts until its
  // handler returns).
  size_t subscriptionCount(const std::string& topic) const;
  void setObserver(Observer observer);
  size_t runningDeliveries() const;
  // Waits (real time) until no delivery runs; false if some still did at
  // the deadline. Never called from a handler, which would wait for itself.
  bool waitForDeliveries(std::chrono::milliseconds deadline) const;

  // The call id the current thread's publications carry.
  static std::string currentCallId();

 private:
  template <class T>
  void subscribeTyped(const Topic<T>& topic, std::function<void(const T&)> handler, bool sync) {
    RawHandler wrapper;
    if (handler) {
      // A value of another type on this name is not for this handler.
      wrapper = [handler = std::move(handler)](const Envelope& envelope) {
        if (const auto* typed = std::any_cast<T>(&envelope.value)) handler(*typed);
      };
    }
    auto subscribed = subscribeRaw(topic.Name, sync, std::move(wrapper));
    if (!subscribed) logSubscribeRefusal(topic.Name, subscribed.error());
  }

  void logSubscribeRefusal(const std::string& topic, const Plix10::Services::Error& error) const;

  Plix10::Services::Result<std::any> callRaw(const std::string& request, const std::string& answer,
                                             const std::function<std::any(const std::string&)>& build,
                                             const std::function<bool(const std::any&)>& accept,
                                             std::chrono::nanoseconds timeout, bool serialise);

  struct Shared;
  std::shared_ptr<Shared> shared_;
};

std::shared_ptr<EventBus> NewEventBus(std::shared_ptr<const Logging::Logger> logger, BusOptions options = {});

}  // namespace Nox::Bus
