// The cloud link's controller: sets up the agent's identity and token,
// makes the MQTT client, then runs the connection windows the platform
// hands out (their length "connection_ttl" and spacing "next_connection",
// kept in the store). Each window connects, starts the command listener
// and the statistics sender, and at its end drops the subscriptions and
// disconnects until the next one.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nox/noxa/app/wait_group.h"
#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/client/mqtt/mqtt_client.h"
#include "nox/noxa/client/mqtt/stats_sender.h"
#include "nox/noxa/client/rest/auth/token_manager.h"
#include "nox/noxa/logger/logger.h"
#include "services/platform/context.h"
#include "services/platform/random.h"
#include "services/platform/time_source.h"

namespace Nox::Cloud {

// Makes the window listener once the first connection is up.
using ListenerFactory = std::function<std::unique_ptr<Mqtt::IQueueListener>(
    const Plix10::Services::Context& agent, std::shared_ptr<Bus::EventBus> eb, Mqtt::Client& client,
    Auth::TokenManager& tokens, const Logging::Logger& log)>;

struct PlatformClientOptions {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom();
  // Upper bound of the random delay before each connection.
  std::chrono::nanoseconds connectJitter = std::chrono::seconds(10);
  // Empty: the platform's command listener.
  ListenerFactory makeListener;
  // What the sender builds its statistics with (empty: the machine's).
  Mqtt::SenderOptions sender;
  // Replaces the registration server's client (tests); not owned.
  Auth::IClient* registration = nullptr;
};

class PlatformClient {
 public:
  PlatformClient(Plix10::Services::Context ctx, std::shared_ptr<Bus::EventBus> eb, App::WaitGroup& parentWaitGroup,
                 const std::string& registrationHost, const Logging::Logger& log, PlatformClientOptions options = {});
  // Ends every task of the link; the agent's context normally ended first.
  ~PlatformClient();
  PlatformClient(const PlatformClient&) = delete;
  PlatformClient& operator=(const PlatformClient&) = delete;

  // Records the broker's address and starts the initialisation task,
  // which then runs the window cycle; returns at once.
  void InitWithRetry(const std::string& mqttAddress);

  // Ends the current window: subscriptions dropped, disconnected.
  void Stop();

  // The state the cycle works on (tests and logs).
  std::chrono::nanoseconds nextConnection() const;
  std::chrono::nanoseconds connectionTTL() const;
  std::string mqttAddress() const;
  bool disconnectWaiterRunning() const { return ttlWaiterStarted_.load(); }
  bool nextConnectionWaiterRunning() const { return nextWaiterStarted_.load(); }
  Mqtt::Client* mqttClient();
  Auth::TokenManager& tokenManager() { return *tokenManager_; }

  // Pause after a failed connection at a window's start.
  static constexpr std::chrono::seconds kFailedConnectPause{10};

 private:
  void initialise();
  void start();
  void updateConnectionParameters();
  bool startActiveWork();
  // What a window timer logs: its start (with its length), its end, its
  // cancel signal and the agent's stop.
  struct WaiterLines {
    const char* start;
    const char* elapsed;
    const char* cancelled;
    const char* stopped;
  };
  void runWaiter(const WaiterLines& lines, std::chrono::nanoseconds length, const Plix10::Services::Context& cancel,
                 std::atomic<bool>& started, Auth::SingleSlotQueue<Auth::Signal>& signalQueue);
  void StartDisconnectWaiter(std::chrono::nanoseconds ttl, Plix10::Services::Context cancel);
  void StartNextConnectionWaiter(std::chrono::nanoseconds pause, Plix10::Services::Context cancel);
  void startNextConnectionWaiterTask();
  void stopTTLTm();
  void stopNexConnectionTm();
  void runTask(std::function<void()> body);
  void runWindowTask(const char* addLine, const char* startLine, const char* doneLine, std::function<void()> body);
  // Waits for the time or the agent's stop; false at the stop.
  bool pauseOrStop(std::chrono::nanoseconds wait);
  // Puts a signal, waiting while the slot is full, until the agent stops.
  void signal(Auth::SingleSlotQueue<Auth::Signal>& queue);

  // The agent's context, ended also by this object's end, so that no task
  // outlives it.
  Plix10::Services::Context ctx_;
  std::shared_ptr<Bus::EventBus> eb_;
  App::WaitGroup& parentWaitGroup_;
  const Logging::Logger& log_;
  PlatformClientOptions options_;

  std::unique_ptr<Rest::IRestClient> restClient_;
  std::unique_ptr<Auth::IClient> clientREST_;
  std::unique_ptr<Auth::TokenManager> tokenManager_;
  std::unique_ptr<Mqtt::Client> clientMQTT_;
  std::unique_ptr<Mqtt::IQueueListener> cloudListener_;
  std::unique_ptr<Mqtt::Sender> cloudSender_;

  mutable std::mutex mutex_;
  std::chrono::nanoseconds nextConnection_{0};
  std::chrono::nanoseconds connectionTTL_{0};
  std::string mqttAddress_;
  // The current window; its end ends the window's listener and sender tasks.
  std::optional<Plix10::Services::Context> window_;
  // A running waiter's own context: cancelling it is the waiter's cancel
  // signal, which never blocks the cycle.
  std::optional<Plix10::Services::Context> ttlWaiter_;
  std::optional<Plix10::Services::Context> nextWaiter_;
  std::atomic<bool> ttlWaiterStarted_{false};
  std::atomic<bool> nextWaiterStarted_{false};

  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex tasksMutex_;
  std::vector<Task> tasks_;
};

}  // namespace Nox::Cloud
