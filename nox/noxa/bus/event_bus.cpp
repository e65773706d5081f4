#include "nox/noxa/bus/event_bus.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "nox/noxa/common/guard.h"
#include "services/crash/crash_settings.h"
#include "services/platform/context.h"

namespace Nox::Bus {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

// The call the running handler works for; every publication of this
// thread carries it.
thread_local std::string tCallId;

class CallScope {
 public:
  explicit CallScope(std::string id) : previous_(std::exchange(tCallId, std::move(id))) {}
  ~CallScope() { tCallId = std::move(previous_); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  std::string previous_;
};

struct CallState {
  std::mutex mutex;
  std::optional<std::any> answer;
  Context answered = Context::withCancel(Context());
};

Result<std::string> requestId(Plix10::Services::RandomSource& random) {
  uint8_t bytes[16];
  if (auto error = random.fill(bytes)) return error;
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return std::string(text, 36);
}

}  // namespace

// The types of its fields are its own: a field of a type of this file's
// unnamed namespace would tie the bus's state to one translation unit.
struct EventBus::Shared {
  struct Subscription {
    uint64_t id;
    bool sync;
    RawHandler handler;
  };

  // Lets one call of an exchange wait at a time.
  struct ExchangeGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
  };

  std::shared_ptr<const Logging::Logger> logger;
  BusOptions options;

  // Held only to read or change the lists, never while a handler runs.
  mutable std::mutex registry;
  std::map<std::string, std::vector<Subscription>> topics;
  uint64_t nextId = 1;
  Observer observer;

  mutable std::mutex deliveriesMutex;
  mutable std::condition_variable deliveriesChanged;
  size_t running = 0;

  std::mutex gatesMutex;
  std::map<std::string, std::shared_ptr<ExchangeGate>> gates;

  void deliveryEnded(size_t count = 1) {
    std::lock_guard lock(deliveriesMutex);
    running -= count;
    deliveriesChanged.notify_all();
  }

  // A fault that escapes an asynchronous handler would end the process;
  // it is logged with its topic and reported instead.
  void runGuarded(const RawHandler& handler, const Envelope& envelope) const {
    std::string fault;
    std::string stack;
    try {
      handler(envelope);
      return;
    } catch (const Plix10::Services::Fault& caught) {
      fault = caught.text();
      stack = caught.stack();
    } catch (const std::exception& caught) {
      fault = caught.what();
      stack = Plix10::Services::currentStack();
    } catch (...) {
      fault = "unknown fault";
      stack = Plix10::Services::currentStack();
    }
    logger->Error()
        .str("topic", envelope.topic)
        .msgf("Сбой обработчика топика %s: %s", envelope.topic.c_str(), fault.c_str());
    Common::SendToSentry(fault, stack, false, logger.get(), *Plix10::Services::processReporter());
  }
};

EventBus::EventBus(std::shared_ptr<const Logging::Logger> logger, BusOptions options)
    : shared_(std::make_shared<Shared>()) {
  shared_->logger = std::move(logger);
  shared_->options = std::move(options);
}

EventBus::~EventBus() = default;

std::shared_ptr<EventBus> NewEventBus(std::shared_ptr<const Logging::Logger> logger, BusOptions options) {
  return std::make_shared<EventBus>(std::move(logger), std::move(options));
}

std::string EventBus::currentCallId() { return tCallId; }

Result<uint64_t> EventBus::subscribeRaw(const std::string& topic, bool sync, RawHandler handler) {
  if (!handler) return newError("func() is not of type reflect.Func");
  std::lock_guard lock(shared_->registry);
  const auto id = shared_->nextId++;
  shared_->topics[topic].push_back({id, sync, std::move(handler)});
  return id;
}

Error EventBus::unsubscribeRaw(const std::string& topic, uint64_t id) {
  std::lock_guard lock(shared_->registry);
  const auto found = shared_->topics.find(topic);
  // A topic whose last subscription went is gone, as one never subscribed:
  // the registry does not keep a name per answer topic ever waited on.
  if (found == shared_->topics.end()) return newError("topic " + topic + " doesn't exist");
  std::erase_if(found->second, [id](const Shared::Subscription& subscription) { return subscription.id == id; });
  if (found->second.empty()) shared_->topics.erase(found);
  return {};
}

void EventBus::publishRaw(const std::string& topic, std::any value) {
  Envelope envelope{topic, std::move(value), tCallId};
  std::vector<Shared::Subscription> subscriptions;
  {
    std::lock_guard lock(shared_->registry);
    if (shared_->observer) shared_->observer(envelope);
    const auto found = shared_->topics.find(topic);
    if (found == shared_->topics.end()) return;
    // Subscriptions made or removed by the handlers do not change this
    // publication's list.
    subscriptions = found->second;
    // Counted before the lock goes, so that whoever saw the publication
    // also finds its deliveries running.
    std::lock_guard running(shared_->deliveriesMutex);
    shared_->running += subscriptions.size();
  }
  // The handlers run without the registry's lock: a handler that waits
  // (a token renewal, a broker's acknowledgement, a store answer) holds
  // up its own publisher only, never another thread's publication.
  // Deliveries not ended or handed on (a synchronous handler's fault ends
  // the publication, a thread may not start) stop counting as it ends.
  struct Pending {
    Shared& shared;
    size_t count;
    ~Pending() {
      if (count > 0) shared.deliveryEnded(count);
    }
  } pending{*shared_, subscriptions.size()};
  for (const auto& subscription : subscriptions) {
    if (subscription.sync) {
      {
        CallScope scope(envelope.callId);
        subscription.handler(envelope);
      }
      --pending.count;
      shared_->deliveryEnded();
      continue;
    }
    try {
      std::thread([shared = shared_, handler = subscription.handler, envelope] {
        {
          CallScope scope(envelope.callId);
          shared->runGuarded(handler, envelope);
        }
        shared->deliveryEnded();
      }).detach();
      --pending.count;
    } catch (const std::system_error& refusal) {
      shared_->logger->Error().msgf("Не удалось запустить обработчик топика %s: %s", topic.c_str(), refusal.what());
    }
  }
}

size_t EventBus::subscriptionCount(const std::string& topic) const {
  std::lock_guard lock(shared_->registry);
  const auto found = shared_->topics.find(topic);
  return found == shared_->topics.end() ? 0 : found->second.size();
}

void EventBus::setObserver(Observer observer) {
  std::lock_guard lock(shared_->registry);
  shared_->observer = std::move(observer);
}

size_t EventBus::runningDeliveries() const {
  std::lock_guard lock(shared_->deliveriesMutex);
  return shared_->running;
}

bool EventBus::waitForDeliveries(std::chrono::milliseconds deadline) const {
  std::unique_lock lock(shared_->deliveriesMutex);
  return shared_->deliveriesChanged.wait_for(lock, deadline, [&] { return shared_->running == 0; });
}

void EventBus::logSubscribeRefusal(const std::string& topic, const Error& error) const {
  shared_->logger->Error().msgf("Не удалось подписаться на топик %s %s", topic.c_str(), errorText(error).c_str());
}

Result<std::any> EventBus::callRaw(const std::string& request, const std::string& answer,
                                   const std::function<std::any(const std::string&)>& build,
                                   const std::function<bool(const std::any&)>& accept, std::chrono::nanoseconds timeout,
                                   bool serialise) {
  auto id = requestId(*shared_->options.random);
  if (!id) return id.error();
  const auto& time = shared_->options.time;
  const auto deadline = time->now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(timeout);
  const auto timedOut = [&] {
    return wrapError("таймаут ожидания ответа в " + answer, Plix10::Services::contextDeadlineExceeded());
  };

  std::shared_ptr<Shared::ExchangeGate> gate;
  if (serialise) {
    {
      std::lock_guard lock(shared_->gatesMutex);
      auto& slot = shared_->gates[request];
      if (!slot) slot = std::make_shared<Shared::ExchangeGate>();
      gate = slot;
    }
    std::unique_lock lock(gate->mutex);
    // The holder is another thread of this process; the wait is
    // bounded by this call's own deadline on the bus's clock.
    while (gate->busy) {
      if (time->now() >= deadline) return timedOut();
      gate->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    gate->busy = true;
  }
  struct GateRelease {
    std::shared_ptr<Shared::ExchangeGate> gate;
    ~GateRelease() {
      if (!gate) return;
      std::lock_guard lock(gate->mutex);
      gate->busy = false;
      gate->changed.notify_one();
    }
  } release{gate};

  auto state = std::make_shared<CallState>();
  // The answer handler only fills the slot and never waits, so it runs on
  // the answering thread: a thread of its own would only add a start and
  // a wake-up to every call's latency.
  auto subscribed = subscribeRaw(answer, true, [state, callId = *id, accept](const Envelope& envelope) {
    // Another call's answer, or not the answer this call waits for.
    if (!envelope.callId.empty() && envelope.callId != callId) return;
    if (!accept(envelope.value)) return;
    std::lock_guard lock(state->mutex);
    // One slot: a later answer is dropped.
    if (state->answer) return;
    state->answer = envelope.value;
    state->answered.cancel();
  });
  if (!subscribed) {
    shared_->logger->Error().msgf("Ошибка подписки на %s: %s", answer.c_str(), errorText(subscribed.error()).c_str());
    return subscribed.error();
  }
  struct Unsubscribe {
    EventBus& bus;
    const std::string& topic;
    uint64_t id;
    ~Unsubscribe() {
      if (auto error = bus.unsubscribeRaw(topic, id))
        bus.shared_->logger->Warn().msgf("Не удалось отписаться от %s: %s", topic.c_str(), errorText(error).c_str());
    }
  } unsubscribe{*this, answer, *subscribed};

  {
    CallScope scope(*id);
    publishRaw(request, build(*id));
  }
  const auto left = deadline - time->now();
  if (left > decltype(left)::zero()) time->sleep(left, state->answered);
  std::lock_guard lock(state->mutex);
  if (state->answer) return std::move(*state->answer);
  return timedOut();
}

}  // namespace Nox::Bus
