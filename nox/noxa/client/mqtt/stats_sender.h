// Publishes the agent's monitoring statistics over the MQTT session: the
// static part (what the machine is) and the dynamic part (how it is doing),
// each on its own jittered period, and both at once when another component
// asks on the bus. The jitter spreads the statistics of many agents over
// time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/client/mqtt/mqtt_client.h"
#include "nox/noxa/logger/logger.h"
#include "services/crash/crash_reporter.h"
#include "services/platform/context.h"
#include "services/platform/error.h"
#include "services/platform/time_source.h"

namespace Nox::Mqtt {

// Who the agent is and its current access token (the token manager).
struct SenderIdentity {
  std::function<std::string()> auid;
  std::function<std::string()> appUid;
  std::function<Plix10::Services::Result<std::string>()> token;
};

// Builds one statistics text; the defaults read the machine.
using StaticBuilder = std::function<Plix10::Services::Result<std::string>(
    const Plix10::Services::Context&, const std::string& auid, const std::string& appUid)>;
using DynamicBuilder =
    std::function<Plix10::Services::Result<std::string>(const std::string& auid, const std::string& appUid)>;

// Draws a timer's period in [lower, upper), with the spreading rules of
// Queue::JitterDuration.
using PeriodDraw =
    std::function<std::chrono::nanoseconds(std::chrono::nanoseconds lower, std::chrono::nanoseconds upper)>;

struct SenderOptions {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  StaticBuilder buildStatic;
  DynamicBuilder buildDynamic;
  // Empty: Queue::JitterDuration.
  PeriodDraw drawPeriod;
  // Where a fault of the statistics task is reported; empty: the process's reporter.
  std::shared_ptr<Plix10::Services::CrashReporter> reporter;
};

class IQueueSender {
 public:
  virtual ~IQueueSender() = default;
  virtual void Start(const Plix10::Services::Context& window) = 0;
  virtual void Stop() = 0;
};

std::string staticStatsTopic(const std::string& auid);
std::string dynamicStatsTopic(const std::string& auid);

class Sender : public IQueueSender {
 public:
  Sender(Client& client, SenderIdentity identity, std::shared_ptr<Bus::EventBus> bus, const Logging::Logger& log,
         SenderOptions options = {});
  ~Sender() override;
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Starts this window's statistics task, which ends with the window's
  // context at the latest. The bus request is subscribed once per Sender,
  // so that subscriptions do not pile up with the windows.
  void Start(const Plix10::Services::Context& window) override;
  // The tasks end by themselves.
  void Stop() override {}

  Plix10::Services::Error CheckTokenAndReconnect();

  struct SendResult {
    bool sent = false;
    Plix10::Services::Error error;
  };
  SendResult sendStatic(const Plix10::Services::Context& context);
  SendResult sendDynamic(const Plix10::Services::Context& context);

  // Statistics tasks still running (tests).
  size_t runningTasks() const;

  static constexpr const char* kClientType = "mqtt_sender";

 private:
  struct Task;
  void runTask(const std::shared_ptr<Task>& task);
  void runStatistics(const std::shared_ptr<Task>& task);
  void statisticsLoop(const std::shared_ptr<Task>& task, std::chrono::nanoseconds staticTimeout,
                      std::chrono::nanoseconds dynamicTimeout);
  // An on-demand send of both parts; false when the task must end.
  bool onDemand(const Plix10::Services::Context& context);
  void trigger();
  SendResult publishPart(const char* part, const std::string& topic,
                         const std::function<Plix10::Services::Result<std::string>()>& build);

  Client& client_;
  SenderIdentity identity_;
  std::shared_ptr<Bus::EventBus> bus_;
  const Logging::Logger& log_;
  SenderOptions options_;

  mutable std::mutex mutex_;
  std::optional<uint64_t> subscriptionId_;
  // The one-slot trigger queue: a second request merges with the pending one.
  bool triggerPending_ = false;
  std::vector<std::shared_ptr<Task>> tasks_;
};

}  // namespace Nox::Mqtt
