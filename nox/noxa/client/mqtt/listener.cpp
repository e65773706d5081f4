/*
 * Connects the agent's event bus with its MQTT session in both directions. The constructor
 * subscribes the bus once; each connection window then checks the token, builds a table of topics
 * and handlers, subscribes it, and waits for the window to end. The table is shared with
 * restoreSubscriptions() and Stop(), which may run on other threads, so it is replaced as a whole
 * under handlersMutex_. Handlers pass through the shared Activity, which lets the destructor
 * refuse late deliveries and wait for running ones. Outgoing messages go through publishToCloud().
 */
#include "nox/noxa/client/mqtt/listener.h"

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener_activity.h"
#include "nox/noxa/client/mqtt/token_check.h"
#include "nox/noxa/helpers/masking.h"
#include "nox/noxa/softstats/software.h"

namespace Nox::Mqtt {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::newError;
namespace Topics = Bus::Topics;

// The topic names the agent first and the service second: "A1", "zor.config" and "config_export"
// give "external/agent:A1/svc:zor.config/config_export".
std::string commandTopic(const std::string& auid, const char* service, const char* operation) {
  return "external/agent:" + auid + "/svc:" + service + "/" + operation;
}

// The reverse order of commandTopic: the service comes first, as in
// "external/svc:zor.config/agent:A1/config_export". The two directions therefore never share a
// topic.
std::string agentTopic(const std::string& service, const std::string& auid, const std::string& operation) {
  return "external/svc:" + service + "/agent:" + auid + "/" + operation;
}

Listener::Listener(Client& client, ListenerIdentity identity, std::shared_ptr<Bus::EventBus> bus,
                   const Logging::Logger& log, ListenerOptions options)
    : client_(client),
      identity_(std::move(identity)),
      eb_(std::move(bus)),
      log_(log),
      options_(std::move(options)),
      life_(Context::withCancel(Context())),
      activity_(std::make_shared<Activity>()),
      pending_(Common::NewSafeMap<std::shared_ptr<PendingAnswer>>()),
      activeRequests_(Common::NewSafeMap<bool>()),
      windows_(std::make_unique<WindowTasks>()) {
  if (!options_.readOs) {
    options_.readOs = [this] {
      SoftStats::Software inventory(log_, std::chrono::seconds(1800));
      return inventory.GetInstalledOperationSystem();
    };
  }
  // Comes after the members and readOs are set, because a delivery may arrive on another thread as
  // soon as a subscription exists.
  subscribeBus();
  // Whoever renewed the credentials (this listener, the statistics sender,
  // the reconnect after verification), the new connection object carries
  // no subscriptions until they are restored here.
  credentialsNotice_ = client_.OnCredentialsUpdated([activity = activity_, this] {
    Activity::Scope scope(*activity);
    if (scope.entered()) restoreSubscriptions();
  });
}

Listener::~Listener() {
  // The order matters. The sources of new calls go first, then life_ is cancelled so that retry
  // loops and pauses stop waiting, then the window tasks end. close() comes last, since it blocks
  // until the running handlers return; with life_ still active, a handler in a retry pause would
  // hold it up.
  client_.RemoveCredentialsNotice(credentialsNotice_);
  for (const auto& [topic, id] : busSubscriptions_) eb_->unsubscribeRaw(topic, id);
  life_.cancel();
  windows_.reset();
  activity_->close();
}

template <class T>
std::function<void(const T&)> Listener::guarded(std::function<void(const T&)> handler) {
  // The lambda owns a share of the activity, so a delivery that comes after the listener is gone
  // can still ask whether it may run. The handler inside captures the listener and is called only
  // once the scope has entered.
  return [activity = activity_, handler = std::move(handler)](const T& value) {
    Activity::Scope scope(*activity);
    if (scope.entered()) handler(value);
  };
}

MessageHandler Listener::guardedMessage(MessageHandler handler) {
  // The same guard as guarded(), in the shape the MQTT client calls.
  return [activity = activity_, handler = std::move(handler)](Client& client, const Message& message) {
    Activity::Scope scope(*activity);
    if (scope.entered()) handler(client, message);
  };
}

void Listener::subscribeBus() {
  auto subscribe = [this]<class T>(const Bus::Topic<T>& topic, bool sync, std::function<void(const T&)> handler) {
    auto run = guarded<T>(std::move(handler));
    // The bus carries values as std::any. The pointer form of any_cast yields null on another
    // type, so an envelope that does not hold a T is ignored instead of throwing.
    auto id = eb_->subscribeRaw(topic.Name, sync, [run = std::move(run)](const Bus::Envelope& envelope) {
      if (const auto* value = std::any_cast<T>(&envelope.value)) run(*value);
    });
    // Kept for the destructor, which unsubscribes by topic name and id. A subscription that yields
    // no id leaves nothing to undo.
    if (id) busSubscriptions_.emplace_back(topic.Name, *id);
  };
  using Apps = std::vector<Bus::BusinessApp>;
  subscribe(Topics::kAgentCloudConfigResponse, false,
            std::function<void(const Bus::Config&)>([this](const Bus::Config& v) { handleConfigResponse(v); }));
  subscribe(Topics::kAgentCloudConfigReportResponse, false,
            std::function<void(const Bus::StartResponse&)>(
                [this](const Bus::StartResponse& v) { handleConfigReportResponse(v); }));
  subscribe(Topics::kAgentCloudTemplateResponse, false,
            std::function<void(const Bus::ConfigTemplate&)>(
                [this](const Bus::ConfigTemplate& v) { handleTemplateResponse(v); }));
  // Synchronous: a command's "accepted" leaves before the work on it is asked for.
  subscribe(Topics::kTaskStatusReport, true,
            std::function<void(const Bus::TaskStatus&)>([this](const Bus::TaskStatus& v) { handleStatusUpdate(v); }));
  using AppHandler = std::function<void(const Bus::BusinessApp&)>;
  subscribe(Topics::kRegisterRequest, false,
            AppHandler([this](const Bus::BusinessApp& v) { handleBusinessAppRegister(v); }));
  subscribe(Topics::kVerifyRequest, false,
            AppHandler([this](const Bus::BusinessApp& v) { handleBusinessAppVerify(v); }));
  // The retry topics run the same handlers as the plain requests, but through
  // callHandlerWithRetry. The bus name given here is also the one buildHandlers() gives to
  // answerWrapper, so both sides of a retried request must keep using the same name.
  subscribe(Topics::kRegisterRetryRequest, false, AppHandler([this](const Bus::BusinessApp& v) {
              callHandlerWithRetry(Topics::kRegisterRetryRequest.Name, &Listener::handleBusinessAppRegister, v);
            }));
  subscribe(Topics::kVerifyRetryRequest, false, AppHandler([this](const Bus::BusinessApp& v) {
              callHandlerWithRetry(Topics::kVerifyRetryRequest.Name, &Listener::handleBusinessAppVerify, v);
            }));
  subscribe(Topics::kVerifyError, false,
            AppHandler([this](const Bus::BusinessApp& v) { handleBusinessAppErrorRegister(v); }));
  subscribe(Topics::kConnInitRequest, false,
            std::function<void(const Apps&)>([this](const Apps& v) { handleBusinessAppConnectionInit(v); }));
  subscribe(Topics::kConnCloseRequest, false,
            std::function<void(const Apps&)>([this](const Apps& v) { handleBusinessAppConnectionStop(v); }));
}

std::shared_ptr<const Listener::HandlerTable> Listener::buildHandlers() {
  // Read once per table: the topics keep this AUID until the next window builds a new table.
  const auto auid = identity_.auid();
  auto bind = [this](void (Listener::*handler)(Client&, const Message&)) {
    return MessageHandler(
        [this, handler](Client& client, const Message& message) { (this->*handler)(client, message); });
  };
  auto table = std::make_shared<HandlerTable>();
  auto add = [&](const char* service, const char* operation, MessageHandler handler) {
    table->push_back({commandTopic(auid, service, operation), guardedMessage(std::move(handler))});
  };
  add("zor.config", "config_import", bind(&Listener::handlerTopicSetConfig));
  add("zor.config", "config_export", bind(&Listener::handlerTopicGetConfig));
  add("zor.config", "config_template_export", bind(&Listener::handlerTopicGetConfigTemplate));
  // The wrapper sits inside the activity guard that add() puts around it, so an answer arriving
  // after the close does not reach it.
  add("zor.management", "register_app",
      answerWrapper(Topics::kRegisterRetryRequest.Name, false, bind(&Listener::handlerTopicBusinessAppRegResponse)));
  add("zor.management", "verify_app",
      answerWrapper(Topics::kVerifyRetryRequest.Name, true, bind(&Listener::handlerTopicBusinessAppVerifyResponse)));
  add("zor.update", "connection_init", bind(&Listener::handlerTopicBusinessAppConnectionInitResponse));
  add("zor.update", "connection_stop", bind(&Listener::handlerTopicBusinessAppConnectionStopResponse));
  add("zor.update", "v1/push_update", bind(&Listener::handlerTopicBusinessAppUpdate));
  return table;
}

// Hands out a share of the table, so the caller can walk it without the lock while runWindow()
// puts a new one in place.
std::shared_ptr<const Listener::HandlerTable> Listener::currentHandlers() const {
  std::lock_guard lock(handlersMutex_);
  return handlers_;
}

namespace {

// Waits for a subscription within the client's limit: a completion that
// never comes must not hold a window or the delivery task for good.
Error awaitToken(const Token& token) {
  // A timeout becomes an error like any other, so callers test a single result, which is null on
  // success.
  if (!token.WaitTimeout(Client::kOperationWait)) return newError("таймаут ожидания ответа брокера");
  return token.Error();
}

}  // namespace

// Topics are subscribed one after another, and a failure is logged without ending the loop, so one
// refused topic does not cost the others. With the eight topics of buildHandlers() a silent broker
// can hold the caller for up to eight waits.
void Listener::subscribeTable(const HandlerTable& table, const char* failed, const char* subscribed) {
  for (const auto& entry : table) {
    const auto topic = Helpers::MaskTopic(entry.topic);
    if (auto error = awaitToken(client_.Subscribe(entry.topic, 0, entry.handler))) {
      if (auto line = log_.Error(); line.enabled()) line.msgf(failed, topic.c_str(), errorText(error).c_str());
    } else if (auto line = log_.Debug(); line.enabled()) {
      line.msgf(subscribed, topic.c_str());
    }
  }
}

void Listener::Start(const Context& window) {
  windows_->start(window, [this](const Context& context) { runWindow(context); });
}

size_t Listener::runningTasks() const { return windows_->running(); }

// Body of one window's task. A failed token check ends it before anything is subscribed, and the
// table of an earlier window then stays in place.
void Listener::runWindow(const Context& window) {
  if (auto error = CheckTokenAndReconnect()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка обновления токена/переподключения: %s", errorText(error).c_str());
    return;
  }
  auto table = buildHandlers();
  {
    // Published whole: a restore or Stop sees the old table or this one.
    std::lock_guard lock(handlersMutex_);
    handlers_ = table;
  }
  // Subscribed before the registration step, so that the answers to requests sent there already
  // have a handler.
  subscribeTable(*table, "Ошибка подписки на топик %s: %s", "Успешно подписались на топик: %s");
  log_.Info().msg("Слушатель сообщений от облака запущен");
  RegisterAndVerify();
  notifyAboutVerifiedApps();

  // Keeps the task alive until the window ends. The subscriptions are not dropped here; that is
  // left to Stop().
  waitForEnd(window);
  log_.Info().msg("Остановка слушателя сообщений от облака");
}

void Listener::Stop() {
  if (!client_.IsConnected()) {
    log_.Debug().msg("Клиент уже отключен, пропускаем отписку от топиков");
    return;
  }
  auto table = currentHandlers();
  if (!table || table->empty()) return;
  // All topics go out in one request, so there is a single wait however long the table is.
  std::vector<std::string> topics;
  for (const auto& entry : *table) topics.push_back(entry.topic);
  // The table stays: a later restore uses it.
  if (auto error = awaitToken(client_.Unsubscribe(topics))) {
    if (auto line = log_.Error(); line.enabled()) line.msgf("Ошибка отписки от топиков: %s", errorText(error).c_str());
  } else if (auto line = log_.Debug(); line.enabled()) {
    line.msgf("Успешно отписались от %d топиков", static_cast<int>(topics.size()));
  }
}

void Listener::restoreSubscriptions() {
  auto table = currentHandlers();
  // No window has stored a table yet, as during the token check of the first one; that window
  // subscribes its topics itself.
  if (!table) return;
  if (!client_.IsConnected()) {
    log_.Warn().msg("Клиент не подключен, пропускаем восстановление подписок");
    return;
  }
  log_.Debug().msg("Восстановление подписок после переподключения");
  subscribeTable(*table, "Ошибка восстановления подписки на топик %s: %s", "Восстановлена подписка на топик: %s");
}

Error Listener::CheckTokenAndReconnect() {
  // The client's notice restores the subscriptions on a new connection.
  return checkTokenAndReconnect(client_, identity_.token, log_, "listener");
}

// Errors are logged and not returned, so a caller cannot tell that a message was lost. If the
// token check fails, the message is dropped without an attempt to send it.
void Listener::publishToCloud(const std::string& topic, int qos, const std::string& payload,
                              const std::string& payloadForLog) {
  if (auto error = CheckTokenAndReconnect()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка обновления токена/переподключения: %s", errorText(error).c_str());
    return;
  }
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msgf("Отправка сообщения в топик MQTT: %s %s", Helpers::MaskTopic(topic).c_str(), payloadForLog.c_str());
  // The client waits at most its operation limit for the broker: an
  // exchange that never completes (its connection object replaced or lost
  // while the message is in flight) must not hold this thread for good.
  if (auto error = client_.Publish(topic, qos, false, payload)) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка отправки в %s данных %s", Helpers::MaskTopic(topic).c_str(), errorText(error).c_str());
  }
}

}  // namespace Nox::Mqtt
