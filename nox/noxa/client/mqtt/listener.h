// The agent's side of the command channel with the platform. In every
// connection window it subscribes the agent's command and answer topics and
// routes each message to its handler; in the other direction it turns what
// the agent's components publish on the bus (task statuses, configuration
// answers, registration and verification requests, connection notices)
// into MQTT messages. It also registers and verifies the agent's own
// application and keeps requests that wait for a platform answer alive
// with retries.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/bus/records.h"
#include "nox/noxa/client/mqtt/mqtt_client.h"
#include "nox/noxa/client/mqtt/window_tasks.h"
#include "nox/noxa/common/safe_map.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/softstats/software_models.h"
#include "services/platform/context.h"
#include "services/platform/error.h"
#include "services/platform/time_source.h"

namespace Nox::Mqtt {

// The agent's own application as the platform knows it.
inline constexpr const char* kAgentAppName = "Велта Агент";
inline constexpr const char* kAgentVendor = "Quen";
inline constexpr const char* kAgentAppVersion = "0.2.2.0";

// Who the agent is (the token manager): AUID, the application id (empty,
// "temp_…" while registering, or the platform's id), and the current token.
struct ListenerIdentity {
  std::function<std::string()> auid;
  std::function<std::string()> appUid;
  std::function<void(const std::string&)> setAppUid;
  std::function<Plix10::Services::Result<std::string>()> token;
};

using OsInfoReader = std::function<Plix10::Services::Result<SoftStats::OsInfo>()>;

struct ListenerOptions {
  // The waits between retried requests and the pause after a refusal.
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  // The operating system for connection notices; by default a fresh
  // software inventory per notice, so every notice reads the system anew.
  OsInfoReader readOs;
};

class IQueueListener {
 public:
  virtual ~IQueueListener() = default;
  virtual void Start(const Plix10::Services::Context& window) = 0;
  virtual void Stop() = 0;
};

class Listener : public IQueueListener {
 public:
  // Makes the bus subscriptions (once, for the listener's life) and asks
  // the client to tell it of every credentials update. Does not touch the
  // MQTT session. The client, the bus and the logger outlive the listener.
  Listener(Client& client, ListenerIdentity identity, std::shared_ptr<Bus::EventBus> bus, const Logging::Logger& log,
           ListenerOptions options = {});
  // Ends the window tasks, the retried requests and the pauses, and waits
  // for every handler of the listener that is still running.
  ~Listener() override;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Starts the window's task and returns: on the connected session it
  // subscribes the command topics, registers or verifies the agent's
  // application, sends the connection notice, and ends with the window's
  // context (the one the statistics sender's Start gets).
  void Start(const Plix10::Services::Context& window) override;
  // Drops the subscriptions of the current window.
  void Stop() override;

  Plix10::Services::Error CheckTokenAndReconnect();
  void RegisterAndVerify();
  void SendStartReport();
  void ResetStartReportFlag();
  void notifyAboutVerifiedApps();
  // Subscribes the current table again; the client calls it after every
  // credentials update, since a new connection object has none.
  void restoreSubscriptions();

  // Window tasks still running (tests).
  size_t runningTasks() const;

 private:
  struct Subscription {
    std::string topic;
    MessageHandler handler;
  };
  using HandlerTable = std::vector<Subscription>;
  struct PendingAnswer;
  class Activity;

  std::shared_ptr<const HandlerTable> buildHandlers();
  std::shared_ptr<const HandlerTable> currentHandlers() const;
  // Subscribes every topic at QoS 0, each within the client's limit; the
  // formats log the failure (topic, error) and the success (topic).
  void subscribeTable(const HandlerTable& table, const char* failed, const char* subscribed);
  // Ends a retried request's claim on its key in both maps; activeMutex_ held.
  void release(const std::string& key);
  void runWindow(const Plix10::Services::Context& window);
  void subscribeBus();

  // Every MQTT publish of the listener: token check, log, bounded publish.
  // payloadForLog is written as given (already masked); empty writes none.
  void publishToCloud(const std::string& topic, int qos, const std::string& payload, const std::string& payloadForLog);
  // A bus handler that runs only while the listener lives.
  template <class T>
  std::function<void(const T&)> guarded(std::function<void(const T&)> handler);
  MessageHandler guardedMessage(MessageHandler handler);

  // Retried requests and their answers.
  using BusinessAppHandler = void (Listener::*)(const Bus::BusinessApp&);
  void callHandlerWithRetry(const std::string& busName, BusinessAppHandler handler, const Bus::BusinessApp& request);
  void handOverAnswer(const std::string& busName, const std::vector<std::string>& ids);
  MessageHandler answerWrapper(const std::string& busName, bool verification, MessageHandler handler);

  // Commands (MQTT handlers).
  void handlerTopicGetConfig(Client& client, const Message& message);
  void handlerTopicSetConfig(Client& client, const Message& message);
  void handlerTopicGetConfigTemplate(Client& client, const Message& message);
  void handlerTopicBusinessAppUpdate(Client& client, const Message& message);
  enum class ConfigCommand { Export, Import, Template };
  void handleConfigCommand(const Message& message, ConfigCommand kind);
  // Answers (MQTT handlers).
  void handlerTopicBusinessAppRegResponse(Client& client, const Message& message);
  void handlerTopicBusinessAppVerifyResponse(Client& client, const Message& message);
  void handlerTopicBusinessAppConnectionInitResponse(Client& client, const Message& message);
  void handlerTopicBusinessAppConnectionStopResponse(Client& client, const Message& message);
  void processBusinessAppConnectionResponse(const Message& message);
  // Decodes an answer or push; a failure and the decoded message are
  // logged as every such handler logs them.
  template <class T>
  std::optional<T> decodeLogged(const Message& message, Plix10::Services::Result<T> (*decode)(std::string_view));
  void completeAgentRegistration(const Bus::BusinessApp& answer);
  void completeAgentVerification();

  // Bus handlers.
  void handleConfigResponse(const Bus::Config& config);
  void handleTemplateResponse(const Bus::ConfigTemplate& configTemplate);
  void handleConfigReportResponse(const Bus::StartResponse& report);
  void handleStatusUpdate(const Bus::TaskStatus& status);
  void handleBusinessAppRegister(const Bus::BusinessApp& app);
  void handleBusinessAppVerify(const Bus::BusinessApp& app);
  void handleBusinessAppErrorRegister(const Bus::BusinessApp& app);
  void handleBusinessAppConnectionInit(const std::vector<Bus::BusinessApp>& apps);
  void handleBusinessAppConnectionStop(const std::vector<Bus::BusinessApp>& apps);
  void sendBusinessAppConnection(const char* topicFormat, const std::vector<Bus::BusinessApp>& apps);

  Client& client_;
  ListenerIdentity identity_;
  std::shared_ptr<Bus::EventBus> eb_;
  const Logging::Logger& log_;
  ListenerOptions options_;
  // Ends with the listener: the retry loops and pauses wait on it.
  Plix10::Services::Context life_;
  std::shared_ptr<Activity> activity_;

  std::shared_ptr<Common::SafeMap<std::shared_ptr<PendingAnswer>>> pending_;
  std::shared_ptr<Common::SafeMap<bool>> activeRequests_;
  std::mutex activeMutex_;  // makes the duplicate check, the claim and its release one step

  mutable std::mutex handlersMutex_;
  std::shared_ptr<const HandlerTable> handlers_;

  std::mutex startReportMu_;
  bool startReportSent_ = false;

  std::unique_ptr<WindowTasks> windows_;

  size_t credentialsNotice_ = 0;
  std::vector<std::pair<std::string, uint64_t>> busSubscriptions_;
};

// The topics the platform sends to and the agent sends on.
std::string commandTopic(const std::string& auid, const char* service, const char* operation);
std::string agentTopic(const std::string& service, const std::string& auid, const std::string& operation);

}  // namespace Nox::Mqtt
