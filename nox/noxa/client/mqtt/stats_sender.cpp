/*
 * Publishes the static and dynamic statistics from a background thread, on randomly spread timers
 * and at once when a request arrives on the bus. Start subscribes to that request and launches one
 * task for the given window; the task fetches its periods over the bus and then loops until its
 * context ends or a send fails in a way that stops it. trigger sets a flag and cancels the tasks'
 * waits, so that a loop wakes and sends both parts. mutex_ guards the task list, the flag and each
 * task's wait, and must not be held while joining a task that is still running.
 */
#include "nox/noxa/client/mqtt/stats_sender.h"

#include <algorithm>
#include <atomic>

#include "nox/noxa/bus/records.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/stat/payloads.h"
#include "nox/noxa/common/guard.h"
#include "nox/noxa/helpers/queue/jitter.h"
#include "services/crash/crash_settings.h"

namespace Nox::Mqtt {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::newError;
using Plix10::Services::Result;
using namespace std::chrono_literals;

namespace {

// Lower bound passed to the draw for the first sends, so agents started together do not all report
// at the same moment.
constexpr std::chrono::nanoseconds kFirstSendAfter = 60s;
// Upper bounds for the first draw and for the later ones, where the configured period takes the
// place of the lower bound.
constexpr std::chrono::nanoseconds kStaticUpper = 86400s;
constexpr std::chrono::nanoseconds kDynamicUpper = 1800s;
// A failed publish is retried after this plus the jitter's default spread.
constexpr std::chrono::nanoseconds kRetryAfter = 60s;
constexpr std::chrono::nanoseconds kConfigWait = 3s;

const char* const kDisconnected = "MQTT отключен";

}  // namespace

// For auid "A1" this gives external/svc:nox.stats/agent:A1/static.
std::string staticStatsTopic(const std::string& auid) { return "external/svc:nox.stats/agent:" + auid + "/static"; }

std::string dynamicStatsTopic(const std::string& auid) { return "external/svc:nox.stats/agent:" + auid + "/dynamic"; }

// One window's run. Its context is derived from the window, so it ends with the window or when the
// destructor cancels it. The thread's lambda shares ownership, which keeps the task alive while it
// runs.
struct Sender::Task {
  explicit Task(const Context& window) : context(Context::withCancel(window)) {}
  Context context;
  // The current wait; cancelled to wake the task for a trigger.
  std::optional<Context> wait;
  // Atomic because the task's thread sets it without mutex_ while other threads read it.
  std::atomic<bool> finished{false};
  std::thread thread;
};

// Fills in only those hooks the options leave empty, so a caller can replace the payload builders
// and the draw. The default builders capture this, so the object must stay at its address.
Sender::Sender(Client& client, SenderIdentity identity, std::shared_ptr<Bus::EventBus> bus, const Logging::Logger& log,
               SenderOptions options)
    : client_(client), identity_(std::move(identity)), bus_(std::move(bus)), log_(log), options_(std::move(options)) {
  if (!options_.buildStatic) {
    options_.buildStatic = [this](const Context& context, const std::string& auid, const std::string& appUid) {
      return Stat::GetStaticData(context, auid, appUid, log_);
    };
  }
  if (!options_.drawPeriod) {
    options_.drawPeriod = [](std::chrono::nanoseconds lower, std::chrono::nanoseconds upper) {
      return Queue::JitterDuration({lower, upper});
    };
  }
  if (!options_.buildDynamic) {
    options_.buildDynamic = [this](const std::string& auid, const std::string& appUid) {
      return Stat::GetDynamicData(auid, appUid, log_);
    };
  }
}

Sender::~Sender() {
  if (subscriptionId_) bus_->unsubscribeRaw(Bus::Topics::kStatisticsWrite.Name, *subscriptionId_);
  std::vector<std::shared_ptr<Task>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  // All tasks are cancelled before the first join, so they wind down in parallel. The joins run
  // without mutex_, since a loop needs that lock to get to its end and would otherwise deadlock.
  for (auto& task : tasks) task->context.cancel();
  for (auto& task : tasks)
    if (task->thread.joinable()) task->thread.join();
}

void Sender::Start(const Context& window) {
  {
    std::lock_guard lock(mutex_);
    if (!subscriptionId_) {
      auto subscribed =
          bus_->subscribeRaw(Bus::Topics::kStatisticsWrite.Name, false, [this](const Bus::Envelope& envelope) {
            // The pointer form of any_cast gives null for a value of another type, and such a
            // message is ignored.
            const auto* request = std::any_cast<Bus::IDRequest>(&envelope.value);
            if (!request) return;
            if (auto entry = log_.Debug(); entry.enabled())
              entry.msgf("Получен сигнал немедленной отправки статистики для AppUID=%s", request->ID.c_str());
            trigger();
          });
      // The id is kept only on success, so after a failure the next Start subscribes again.
      if (subscribed) subscriptionId_ = *subscribed;
    }
    // Tasks of earlier windows that ended are let go here, so the list
    // does not grow with the windows.
    auto ended = std::remove_if(tasks_.begin(), tasks_.end(), [](const std::shared_ptr<Task>& task) {
      if (!task->finished) return false;
      if (task->thread.joinable()) task->thread.join();
      return true;
    });
    tasks_.erase(ended, tasks_.end());
  }
  auto task = std::make_shared<Task>(window);
  std::lock_guard lock(mutex_);
  tasks_.push_back(task);
  // The thread is stored under the lock, so nobody who finds the task in the list sees it half
  // assigned.
  task->thread = std::thread([this, task] { runTask(task); });
}

// Ended tasks stay in the list until the next Start, so the length of the list would count too
// many.
size_t Sender::runningTasks() const {
  std::lock_guard lock(mutex_);
  return std::count_if(tasks_.begin(), tasks_.end(), [](const auto& task) { return !task->finished; });
}

// The flag remains set until a loop takes it, so a request that comes while a task is still
// waiting for its configuration is not lost. Several requests before that merge into one send, and
// the flag is shared: the first task to see it serves it.
void Sender::trigger() {
  std::lock_guard lock(mutex_);
  triggerPending_ = true;
  for (auto& task : tasks_)
    if (task->wait) task->wait->cancel();
}

void Sender::runTask(const std::shared_ptr<Task>& task) {
  auto reporter = options_.reporter ? options_.reporter : Plix10::Services::processReporter();
  // A fault here is reported and ends the agent, as in every task under the
  // crash guard.
  (void)Common::guard([&] { runStatistics(task); }, true, &log_, *reporter);
  // Set last, when the thread needs mutex_ no more; that is why Start can join a finished task
  // while holding the lock.
  task->finished = true;
}

void Sender::runStatistics(const std::shared_ptr<Task>& task) {
  auto config = bus_->CallWithResponse<Bus::InnerConfig, Bus::InnerConfig>(
      Bus::Topics::kInnerConfigRequest, Bus::Topics::kInnerConfigResponse,
      [](const std::string&) { return Bus::InnerConfig{}; }, kConfigWait);
  // Without an answer within three seconds this task ends and sends nothing; only another Start
  // launches a new one.
  if (!config) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.err(config.error()).msgf("Не удалось получить конфигурации агента");
    return;
  }
  statisticsLoop(task, std::chrono::seconds(config->Config.StaticTimeout),
                 std::chrono::seconds(config->Config.DynamicTimeout));
}

void Sender::statisticsLoop(const std::shared_ptr<Task>& task, std::chrono::nanoseconds staticTimeout,
                            std::chrono::nanoseconds dynamicTimeout) {
  auto& time = *options_.time;
  const auto& draw = options_.drawPeriod;
  auto staticDue = time.now() + draw(kFirstSendAfter, kStaticUpper);
  auto dynamicDue = time.now() + draw(kFirstSendAfter, kDynamicUpper);

  // A timed send moves its own timer; false when the task must end.
  auto timed = [&](SendResult result, auto& due, std::chrono::nanoseconds timeout, std::chrono::nanoseconds upper) {
    // Three outcomes: success draws the next regular period, a failed publish is retried soon, and
    // a part that never reached the client ends the task.
    if (!result.error)
      due = time.now() + draw(timeout, upper);
    else if (result.sent)
      due = time.now() + draw(kRetryAfter, kRetryAfter);
    else
      return false;
    return true;
  };

  while (!task->context.done()) {
    bool triggered = false;
    std::optional<Context> wait;
    {
      // The flag is tested and the wait created under one lock. A trigger before this point is
      // seen in the flag, and a later one finds the wait and cancels it, so none slips in between.
      std::lock_guard lock(mutex_);
      if (triggerPending_) {
        triggerPending_ = false;
        triggered = true;
      } else {
        task->wait = Context::withCancel(task->context);
        wait = task->wait;
      }
    }
    if (triggered) {
      if (!onDemand(task->context)) return;
      // The timers are left as they were: a send on demand does not postpone the scheduled ones.
      continue;
    }
    auto now = time.now();
    // When both are due the static part goes first; dynamicDue is unchanged, so the dynamic part
    // follows on the next pass.
    if (now >= staticDue) {
      if (!timed(sendStatic(task->context), staticDue, staticTimeout, kStaticUpper)) return;
    } else if (now >= dynamicDue) {
      if (!timed(sendDynamic(task->context), dynamicDue, dynamicTimeout, kDynamicUpper)) return;
    } else {
      // The result is not needed: whether time ran out, a trigger came or the context ended, the
      // loop checks all three again.
      time.sleep(std::min(staticDue, dynamicDue) - now, *wait);
    }
    std::lock_guard lock(mutex_);
    task->wait.reset();
  }
}

bool Sender::onDemand(const Context& context) {
  // A part that was not sent ends the task only while the client is connected. After a lost
  // connection the task lives on, unlike in the timed case.
  auto ended = [this](const SendResult& result) { return !result.sent && result.error && client_.IsConnected(); };
  auto staticResult = sendStatic(context);
  if (ended(staticResult)) return false;
  auto dynamicResult = sendDynamic(context);
  if (ended(dynamicResult)) return false;
  if (!staticResult.error && !dynamicResult.error) {
    if (auto entry = log_.Debug(); entry.enabled()) entry.msgf("Отправка подтверждения об отправке static+dynamic");
    // Sent only when both parts went out without error, and it carries this agent's own appUid,
    // not the id from the request.
    bus_->Publish(Bus::Topics::kStatisticsAck, Bus::IDRequest{identity_.appUid()});
  } else if (auto entry = log_.Warn(); entry.enabled()) {
    entry.msgf("Подтверждение не отправлено: публикация статов завершилась с ошибками");
  }
  return true;
}

// Makes sure the session uses the current token, which serves as the password. The client is
// updated only when the two differ, so an unchanged token costs no reconnect. An empty Error means
// success.
Error Sender::CheckTokenAndReconnect() {
  if (!client_.IsConnected()) {
    if (auto entry = log_.Warn(); entry.enabled())
      entry.msgf("MQTT отключен (сон/переподключение): sender реконнект отменен");
    return newError(kDisconnected);
  }
  auto token = identity_.token();
  if (!token) return token.error();
  if (*token != client_.sessionOptions().password) {
    // The client tells its listeners after the update, so they restore
    // their subscriptions on the new connection object.
    if (auto error = client_.UpdateCredentials(*token)) {
      if (auto entry = log_.Error(); entry.enabled()) entry.msgf("❌ Ошибка подключения: %s", errorText(error).c_str());
      return error;
    }
  }
  return {};
}

// The result tells how far the part got: sent is false when building, the connection check or the
// token check failed, and true once Publish was called, even if that failed. The loop relies on
// this to choose between stopping and retrying.
Sender::SendResult Sender::publishPart(const char* part, const std::string& topic,
                                       const std::function<Result<std::string>()>& build) {
  auto text = build();
  if (!text) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка формирования %s статистики: %s", part, errorText(text.error()).c_str());
    return {false, text.error()};
  }
  // Tested after the build, so a connection lost while the text was being collected is noticed.
  if (!client_.IsConnected()) {
    if (auto entry = log_.Warn(); entry.enabled())
      entry.msgf("MQTT отключен (сон/переподключение): %s не отправлена", part);
    return {false, newError(kDisconnected)};
  }
  if (auto error = CheckTokenAndReconnect()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка обновления токена/переподключения: %s", errorText(error).c_str());
    return {false, error};
  }
  if (auto entry = log_.Debug(); entry.enabled()) entry.msgf("Отправка статистики в %s", part);
  // The client's publish waits at most its operation limit: a completion
  // that never comes (a connection dying half-way) must not hold the task
  // for good; it counts as a failed publish and is retried by the timer.
  auto error = client_.Publish(topic, 0, false, *text);
  if (error) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка отправки в %s %s данных %s", kClientType, part, errorText(error).c_str());
  }
  return {true, error};
}

Sender::SendResult Sender::sendStatic(const Context& context) {
  // Read once, so the topic and the payload carry the same id. The lambda may capture by reference
  // because publishPart calls it before returning.
  auto auid = identity_.auid();
  return publishPart("static", staticStatsTopic(auid),
                     [&] { return options_.buildStatic(context, auid, identity_.appUid()); });
}

Sender::SendResult Sender::sendDynamic(const Context&) {
  auto auid = identity_.auid();
  return publishPart("dynamic", dynamicStatsTopic(auid),
                     [&] { return options_.buildDynamic(auid, identity_.appUid()); });
}

}  // namespace Nox::Mqtt
