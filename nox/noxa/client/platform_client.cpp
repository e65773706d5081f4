/*
 * Runs the cloud link as one long task: it retries the identity and token until both are there,
 * makes the MQTT client once, then loops over two single-slot signals, one opening a window and
 * one closing it. The timers are tasks that sleep, log and put a signal, so the cycle does its
 * connecting and disconnecting on one thread. mutex_ guards the window values, the address and the
 * waiters' contexts, tasksMutex_ the thread list; where both are held, mutex_ is taken first.
 */
#include "nox/noxa/client/platform_client.h"

#include <exception>

#include "nox/noxa/app/store_params.h"
#include "nox/noxa/client/rest/auth/auth_client.h"
#include "nox/noxa/common/guard.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "services/crash/crash_settings.h"
#include "services/platform/go_format.h"
#include "services/platform/secure_address.h"

namespace Nox::Cloud {

using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::formatDuration;
using namespace std::chrono_literals;

namespace {

// How often a wait on the cycle's two signals looks at the agent's context.
constexpr auto kSignalPoll = 100ms;

}  // namespace

PlatformClient::PlatformClient(Context ctx, std::shared_ptr<Bus::EventBus> eb, App::WaitGroup& parentWaitGroup,
                               const std::string& registrationHost, const Logging::Logger& log,
                               PlatformClientOptions options)
    : ctx_(Context::withCancel(ctx)),
      eb_(std::move(eb)),
      parentWaitGroup_(parentWaitGroup),
      log_(log),
      options_(std::move(options)) {
  // Either the caller's client, which must outlive the token manager, or the one made below and
  // kept in clientREST_.
  Auth::IClient* registration = options_.registration;
  if (!registration) {
    // Every request to such a host is refused; say so once at the start.
    if (auto insecure = Plix10::Services::checkSecureAddress(registrationHost, "сервер регистрации (nox_reg_host)"))
      if (auto entry = log_.Error(); entry.enabled())
        entry.msg("Регистрация агента невозможна: " + errorText(insecure));
    restClient_ = Rest::NewRestClient(log_);
    clientREST_ = std::make_unique<Auth::Client>(*restClient_, registrationHost, log_);
    registration = clientREST_.get();
  }
  // Gets ctx_, not the caller's ctx, so that the cancel in the destructor reaches the token
  // manager too.
  tokenManager_ = std::make_unique<Auth::TokenManager>(*registration, eb_, log_, ctx_, options_.time, options_.random);
  tokenManager_->StartTimeoutPollingOnStart();
}

PlatformClient::~PlatformClient() {
  // Must come before the joins: the cycle and the waiters run until this context ends.
  ctx_.cancel();
  std::vector<Task> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks)
    if (task.thread.joinable()) task.thread.join();
  // The sender and listener use the client; they go first.
  cloudSender_.reset();
  cloudListener_.reset();
  clientMQTT_.reset();
  // Goes after the listener and sender, whose identity callbacks hold a reference to it.
  tokenManager_.reset();
}

void PlatformClient::runTask(std::function<void()> body) {
  // Shared with the thread because the Task entry itself moves when the vector grows or is
  // compacted.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(tasksMutex_);
  // Tasks of earlier windows that ended are let go, so that the list does
  // not grow with the windows.
  std::erase_if(tasks_, [](Task& task) {
    // The flag is set after the body has returned, so the join below is short and needs no lock
    // the body might want. A task that calls runTask itself, as the cycle does, still has its flag
    // unset and so does not join itself.
    if (!*task.finished) return false;
    task.thread.join();
    return true;
  });
  tasks_.push_back({std::thread([this, body = std::move(body), finished] {
                      try {
                        body();
                      } catch (const std::exception& fault) {
                        // Nothing may leave a task's thread; the link goes on.
                        if (auto entry = log_.Error(); entry.enabled())
                          entry.msgf("Сбой задачи облачного клиента: %s", fault.what());
                      }
                      *finished = true;
                    }),
                    finished});
}

std::chrono::nanoseconds PlatformClient::nextConnection() const {
  std::lock_guard lock(mutex_);
  return nextConnection_;
}

std::chrono::nanoseconds PlatformClient::connectionTTL() const {
  std::lock_guard lock(mutex_);
  return connectionTTL_;
}

std::string PlatformClient::mqttAddress() const {
  std::lock_guard lock(mutex_);
  return mqttAddress_;
}

// Null until initialise() has made the client; the same object then serves every window.
Mqtt::Client* PlatformClient::mqttClient() {
  std::lock_guard lock(mutex_);
  return clientMQTT_.get();
}

void PlatformClient::InitWithRetry(const std::string& mqttAddress) {
  {
    std::lock_guard lock(mutex_);
    mqttAddress_ = mqttAddress;
  }
  log_.Debug().msg("Группа ожидания: добавляем запущенный клиент взаимодействия с облачной платформой");
  // Counted on the caller's thread, before the task exists; otherwise a wait on the group right
  // after this call could find nothing to wait for.
  parentWaitGroup_.Add();
  runTask([this] {
    initialise();
    log_.Debug().msg("Группа ожидания: освобождаем клиент от взаимодействия с облачной платформой");
    parentWaitGroup_.Done();
  });
}

bool PlatformClient::pauseOrStop(std::chrono::nanoseconds wait) {
  // The second check catches a context that ended just as the time ran out.
  return options_.time->sleep(wait, ctx_) && !ctx_.done();
}

void PlatformClient::initialise() {
  for (int attempt = 0; !ctx_.done(); ++attempt) {
    const auto wait = Helpers::RetryTimeout(attempt);
    log_.Info().msg("Попытка инициализации платформенного клиента...");
    // Returns true when the pause has passed and the loop should try again, false when the agent
    // stopped. Each retry goes through the loop's increment, so the next pause is taken for a
    // higher attempt.
    auto retryLater = [&](const char* format, const Plix10::Services::Error& error) {
      if (auto entry = log_.Warn(); entry.enabled()) entry.msgf(format, errorText(error).c_str());
      if (pauseOrStop(wait)) return true;
      log_.Warn().msg("Остановка попыток инициализации платформенного клиента");
      return false;
    };
    if (auto failed = tokenManager_->Init()) {
      if (!retryLater("Ошибка инициализации менеджера токенов: %s", failed)) return;
      continue;
    }
    auto token = tokenManager_->GetToken();
    if (!token) {
      if (!retryLater("Ошибка получения токена: %s", token.error())) return;
      continue;
    }
    auto verified = App::readStoreParam(*eb_, "verified");
    // A missing or non-boolean value counts as not verified.
    const bool isVerified = verified.ok() && verified->isBool() && verified->asBool();
    {
      // The lock covers the pointer because mqttClient() may read it from another thread.
      std::lock_guard lock(mutex_);
      clientMQTT_ = std::make_unique<Mqtt::Client>(
          mqttAddress_, tokenManager_->AUID(), *token, tokenManager_->SessionID(), log_,
          std::vector<Mqtt::ClientOption>{Mqtt::WithVerified(isVerified),
                                          Mqtt::WithConnectJitter(options_.connectJitter),
                                          Mqtt::WithTimeSource(options_.time)});
    }
    log_.Info().msg("MQTT клиент создан, начинаем циклический режим работы");
    // A signal of the token manager already waiting starts the first
    // window itself.
    (void)tokenManager_->GetTimeoutChannel().tryPut({});
    // Runs the cycle on this same thread and returns when the context has ended, so the wait group
    // is released only after the cycle is over.
    start();
    return;
  }
  log_.Warn().msg("Остановка попыток инициализации платформенного клиента (контекст завершён)");
}

// With connection_ttl 60 and next_connection 600, a window opened at 0 s gets its closing signal
// at 60 s; the pause is counted from that close, so the next window opens at about 660 s.
void PlatformClient::start() {
  auto& timeoutChanged = tokenManager_->GetTimeoutChannel();
  auto& ttl = tokenManager_->GetTTLChannel();
  while (!ctx_.done()) {
    // Waits up to kSignalPoll for an opening signal before looking at the closing one, so an idle
    // cycle notices either signal, or the agent's stop, within about 100 ms.
    if (timeoutChanged.take(kSignalPoll)) {
      log_.Info().msg("Запустим цикл работы с очередью");
      // The signal may come from the token manager in the middle of a pause. The old waiter is
      // cancelled first, or its pause would run out later and ask for one more window.
      stopNexConnectionTm();
      updateConnectionParameters();
      // Without window values the session is still up when new ones arrive. It is closed here so
      // that the listener and sender start on a fresh connection.
      if (clientMQTT_->IsConnected()) Stop();
      // A failed connection leaves no waiter running: with both window
      // values known the next window comes as planned, otherwise the
      // connection is tried again, with growing pauses, so that the
      // agent never stays offline waiting for a signal that may not come.
      for (int attempt = 0; !ctx_.done(); ++attempt) {
        if (startActiveWork()) {
          log_.Info().msg("Работа с очередью запущена");
          break;
        }
        if (ctx_.done()) break;
        if (nextConnection() > 0ns && connectionTTL() > 0ns) {
          startNextConnectionWaiterTask();
          break;
        }
        // Comes on top of the pause startActiveWork makes after a failure. The test sees 10 s and
        // then 5 s after the first failure, 10 s and then 18 to 19 s after the second.
        if (!pauseOrStop(Helpers::RetryTimeout(attempt))) break;
      }
      continue;
    }
    if (ttl.tryTake()) {
      log_.Info().msg("Остановка цикла работы с очередью");
      // The waiter that sent this signal cleared its flag beforehand, so usually this just drops
      // its context.
      stopTTLTm();
      Stop();
      startNextConnectionWaiterTask();
    }
  }
  log_.Info().msg("Остановка циклического режима работы (контекст завершён)");
}

void PlatformClient::startNextConnectionWaiterTask() {
  std::lock_guard lock(mutex_);
  // The context and flag are set before the thread starts, so a cancel that comes first still
  // reaches the waiter. The pause is copied under the lock; a later change in the store does not
  // alter a wait already running.
  nextWaiter_ = Context::withCancel(ctx_);
  nextWaiterStarted_ = true;
  runTask([this, pause = nextConnection_, cancel = *nextWaiter_] { StartNextConnectionWaiter(pause, cancel); });
}

// Called at each opening signal, before connecting. A key that cannot be read leaves its field at
// the last value, while one that is there overwrites it: 600.0 gives 600 s, but the text "600"
// gives 0, which means no window.
void PlatformClient::updateConnectionParameters() {
  if (auto url = App::readStoreParam(*eb_, "mqtt_url"); url.ok()) {
    // Only logged: the client keeps the address it was made with.
    const std::string text = url->isString() ? url->asString() : url->toStyledString();
    // The null check is needed as well, since toStyledString turns a null into non-empty text.
    if (!text.empty() && !url->isNull()) {
      std::lock_guard lock(mutex_);
      mqttAddress_ = text;
    }
  }
  for (auto [key, field] :
       {std::pair{"next_connection", &nextConnection_}, std::pair{"connection_ttl", &connectionTTL_}}) {
    auto value = App::readStoreParam(*eb_, key);
    if (!value) continue;
    // Held just for the write, not while the store is asked over the bus.
    std::lock_guard lock(mutex_);
    *field = App::secondsFromStore(*value);
  }
  if (auto entry = log_.Info(); entry.enabled()) {
    std::lock_guard lock(mutex_);
    entry.msgf("Обновлены параметры подключения: NextConnection=%s, ConnectionTTL=%s, MqttURL=%s,",
               formatDuration(nextConnection_).c_str(), formatDuration(connectionTTL_).c_str(), mqttAddress_.c_str());
  }
}

void PlatformClient::runWindowTask(const char* addLine, const char* startLine, const char* doneLine,
                                   std::function<void()> body) {
  parentWaitGroup_.Add();
  log_.Debug().msg(addLine);
  // The three lines are captured as bare pointers, so callers must pass string literals or text
  // that outlives the task. The guard keeps a fault in the body from skipping Done() below, which
  // would leave the group waiting.
  runTask([this, startLine, doneLine, body = std::move(body)] {
    log_.Info().msg(startLine);
    // A fault is reported and logged with its stack; the agent goes on.
    (void)Common::guard(body, false, &log_, *Plix10::Services::processReporter());
    log_.Debug().msg(doneLine);
    parentWaitGroup_.Done();
  });
}

// Returns true once the connection is up and the window's tasks are started. After a failure it
// returns false, having paused first, and leaves no window or disconnect timer of its own behind.
bool PlatformClient::startActiveWork() {
  log_.Info().msg("Запуск активной работы MQTT клиента");
  if (auto failed = clientMQTT_->Connect(ctx_)) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка первоначального подключения к облаку: %s", errorText(failed).c_str());
    // Made even when the next window is planned: the test sees these 10 s first and the 600 s
    // pause after them.
    if (!pauseOrStop(kFailedConnectPause)) log_.Warn().msg("Остановка попыток инициализации платформенного клиента");
    return false;
  }
  log_.Info().msg("Успешное подключение к облаку");
  // A child of the agent's context, so the window ends through Stop() or through the agent's stop,
  // whichever comes first.
  Context window = Context::withCancel(ctx_);
  {
    std::lock_guard lock(mutex_);
    window_ = window;
    auto& tokens = *tokenManager_;
    // Made at the first successful connection and kept for later windows, which call Start again
    // with their own context. A factory that returns null is asked again at the next window.
    if (!cloudListener_ && options_.makeListener) {
      cloudListener_ = options_.makeListener(ctx_, eb_, *clientMQTT_, tokens, log_);
    } else if (!cloudListener_) {
      // The callbacks ask the token manager at each call, so a renewed token or changed AppUID is
      // picked up without making the listener anew.
      Mqtt::ListenerIdentity identity{[&tokens] { return tokens.AUID(); }, [&tokens] { return tokens.AppUID(); },
                                      [&tokens](const std::string& appUid) { tokens.SetAppUID(appUid); },
                                      [&tokens] { return tokens.GetToken(); }};
      Mqtt::ListenerOptions listenerOptions;
      listenerOptions.time = options_.time;
      cloudListener_ =
          std::make_unique<Mqtt::Listener>(*clientMQTT_, std::move(identity), eb_, log_, std::move(listenerOptions));
    }
    if (!cloudSender_) {
      Mqtt::SenderIdentity identity{[&tokens] { return tokens.AUID(); }, [&tokens] { return tokens.AppUID(); },
                                    [&tokens] { return tokens.GetToken(); }};
      Mqtt::SenderOptions senderOptions = options_.sender;
      senderOptions.time = options_.time;
      cloudSender_ = std::make_unique<Mqtt::Sender>(*clientMQTT_, std::move(identity), eb_, log_, senderOptions);
    }
  }
  // Null when the factory gave none; the window then runs with the sender alone.
  if (cloudListener_) {
    runWindowTask("Группа ожидания: добавляем слушателя сообщений", "Запуск слушателя сообщений от облака",
                  "Группа ожидания: освобождаем слушателя сообщений",
                  [this, window] { cloudListener_->Start(window); });
  }
  runWindowTask("Группа ожидания: добавляем отправителя сообщений", "Запуск отсылки в облако",
                "Группа ожидания: освобождаем отправителя сообщений", [this, window] { cloudSender_->Start(window); });

  std::lock_guard lock(mutex_);
  // Both values are needed: closing without a planned reopening would leave the agent offline. If
  // either is zero, no disconnect timer is started here and the connection stays up. The time
  // counts from here, after the connection is made, not from the opening signal.
  if (nextConnection_ > 0ns && connectionTTL_ > 0ns) {
    if (auto entry = log_.Info(); entry.enabled())
      entry.msgf("Завершим работу MQTT клиента через connectionTTL = %s", formatDuration(connectionTTL_).c_str());
    ttlWaiter_ = Context::withCancel(ctx_);
    ttlWaiterStarted_ = true;
    runTask([this, ttl = connectionTTL_, cancel = *ttlWaiter_] { StartDisconnectWaiter(ttl, cancel); });
  }
  return true;
}

void PlatformClient::Stop() {
  log_.Info().msg("Остановка активной работы MQTT клиента");
  {
    std::lock_guard lock(mutex_);
    if (window_) {
      // The window's tasks are told first, then the listener and sender are stopped, and the
      // connection goes last, because unsubscribing needs it.
      window_->cancel();
      window_.reset();
    }
  }
  if (cloudListener_) cloudListener_->Stop();
  if (cloudSender_) cloudSender_->Stop();
  if (clientMQTT_) {
    clientMQTT_->Disconnect();
    log_.Info().msg("Отключение от MQTT брокера выполнено");
  }
}

void PlatformClient::signal(Auth::SingleSlotQueue<Auth::Signal>& queue) {
  // Real time: the slot is freed by the cycle, not by the clock.
  while (!queue.tryPut({})) {
    // When the agent stops, the signal is dropped: the cycle that would take it is ending too.
    if (!Plix10::Services::systemTime()->sleep(kSignalPoll, ctx_) || ctx_.done()) return;
  }
}

// Common body of both timers. The sleep runs on the options' clock, so a test can advance it, and
// ends early when the given context does. No signal is sent in that case, so a cancelled timer
// cannot open or close a window.
void PlatformClient::runWaiter(const WaiterLines& lines, std::chrono::nanoseconds length, const Context& cancel,
                               std::atomic<bool>& started, Auth::SingleSlotQueue<Auth::Signal>& signalQueue) {
  if (auto entry = log_.Info(); entry.enabled()) entry.msgf(lines.start, formatDuration(length).c_str());
  if (options_.time->sleep(length, cancel)) {
    log_.Info().msg(lines.elapsed);
    // Cleared before the signal: the cycle then never cancels a waiter
    // that no longer listens.
    started = false;
    signal(signalQueue);
    return;
  }
  started = false;
  // The waiter's context is a child of ctx_, so both kinds of stop look alike to the sleep; ctx_
  // itself tells the agent's stop from a plain cancel.
  log_.Info().msg(ctx_.done() ? lines.stopped : lines.cancelled);
}

void PlatformClient::StartDisconnectWaiter(std::chrono::nanoseconds ttl, Context cancel) {
  static const WaiterLines lines{"Пауза перед разрывом подключением к MQTT: %s", "Отключение от MQTT брокера",
                                 "Остановка ожидания разрыва связи с MQTT по событию",
                                 "Остановка ожидания разрыва связи с MQTT (контекст завершён)"};
  runWaiter(lines, ttl, cancel, ttlWaiterStarted_, tokenManager_->GetTTLChannel());
}

void PlatformClient::StartNextConnectionWaiter(std::chrono::nanoseconds pause, Context cancel) {
  static const WaiterLines lines{"Пауза перед очередным подключением к MQTT: %s", "Завершение паузы, начинаем работу",
                                 "Остановка ожидания запуска очередного подключения к связи с MQTT по событию",
                                 "Остановка циклического режима работы (контекст завершён)"};
  // Uses the same queue as the token manager, so a planned window and newly handed out values take
  // the same path through the cycle.
  runWaiter(lines, pause, cancel, nextWaiterStarted_, tokenManager_->GetTimeoutChannel());
}

void PlatformClient::stopTTLTm() {
  std::lock_guard lock(mutex_);
  // Does not wait for the waiter's thread, which holds its own copy of the context; runTask or the
  // destructor joins it later.
  if (ttlWaiterStarted_ && ttlWaiter_) ttlWaiter_->cancel();
  ttlWaiter_.reset();
}

void PlatformClient::stopNexConnectionTm() {
  std::lock_guard lock(mutex_);
  // When the waiter itself gave the signal, its flag is already false and there is nothing to
  // cancel.
  if (nextWaiterStarted_ && nextWaiter_) nextWaiter_->cancel();
  nextWaiter_.reset();
}

}  // namespace Nox::Cloud
