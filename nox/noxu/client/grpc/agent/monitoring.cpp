/*
 * Keeps watch on the agent with two threads: the ping task sends pings over one stream and notes
 * the time of each pong, and the watchdog compares that time with the clock. When the silence is
 * too long, the watchdog restarts the agent's service, pauses and replaces the ping task. The two
 * tasks share the time of the last pong, and each has its own context, which ends it.
 */
#include "nox/noxu/client/grpc/agent/monitoring.h"

#include <grpcpp/client_context.h>

#include "nox/noxu/client/grpc/agent/grpc_status_error.h"
#include "nox/noxu/helpers/restart_agent.h"
#include "services/platform/go_format.h"

namespace Nox::Noxu::Agent {

using namespace Plix10::Services;

Monitoring::Monitoring(std::shared_ptr<updater_agent::UpdateService::StubInterface> client, const Logging::Logger& log,
                       MonitoringSettings settings, MonitoringSeams seams)
    : client_(std::move(client)), log_(log), settings_(std::move(settings)), seams_(std::move(seams)) {}

Monitoring::~Monitoring() {
  // Both threads use this object, so they are joined before its members go. The watchdog goes
  // first because it can start a new ping.
  stopWatchdog();
  stopPing();
}

Error Monitoring::StartPing() {
  std::lock_guard lock(tasksMutex_);
  // A set context marks the task as started, even if its thread has already returned, as after a
  // stream that did not open. Only stopTask clears it.
  if (ping_.context) return newError("ping уже запущен");
  log_.Debug().msg("Запуск ping");
  // Its own life, independent of the service's: the watchdog ends and
  // restarts it.
  ping_.context = Context::withCancel(Context());
  // Set before the thread starts, so that silence is counted from the start and not from an older
  // pong.
  lastPongTime_.Set(seams_.time->now());
  ping_.thread = std::thread([this, context = *ping_.context] { pingTask(context); });
  return {};
}

Error Monitoring::StartWatchdog() {
  std::lock_guard lock(tasksMutex_);
  if (watchdog_.context) return newError("watchdog уже запущен");
  log_.Debug().msg("Запуск watchdog");
  watchdog_.context = Context::withCancel(Context());
  watchdog_.thread = std::thread([this, context = *watchdog_.context] { watchdogTask(context); });
  return {};
}

// Takes the task out under the lock but joins outside it: the watchdog itself needs the lock in
// restartPing, so joining it with the lock held would deadlock. A second call finds nothing and
// returns. A task must not stop itself, since a thread cannot join itself.
void Monitoring::stopTask(Task& task) {
  std::optional<Context> context;
  std::thread thread;
  {
    std::lock_guard lock(tasksMutex_);
    context.swap(task.context);
    thread.swap(task.thread);
  }
  if (context) context->cancel();
  if (thread.joinable()) thread.join();
}

void Monitoring::stopPing() { stopTask(ping_); }

void Monitoring::stopWatchdog() { stopTask(watchdog_); }

// Runs on the watchdog's thread and joins only the ping's. The stop has to come first, or
// StartPing would refuse.
Error Monitoring::restartPing() {
  log_.Debug().msg("Перезапуск Ping...");
  stopPing();
  return StartPing();
}

void Monitoring::pingTask(Context context) {
  Ticker ticker(seams_.time, settings_.pingInterval);
  // The stream's reads and writes end when the task's life ends. The
  // cancelling action may still be running when the task ends (a
  // subscription's end does not wait for an action already started), so
  // it keeps the call context alive itself.
  auto call = std::make_shared<grpc::ClientContext>();
  auto cancelCall = context.onDone([call] { call->TryCancel(); });
  auto stream = client_->Ping(call.get());
  if (!stream) {
    log_.Error().msg("Ошибка создания стрима: поток не открыт");
    return;
  }
  log_.Info().msg("Ping stream started");
  // Once a stream operation fails the call is over: its status explains
  // every later ping's failure until the watchdog opens a new stream.
  Error broken;
  // Finish may be called only once for a stream, so its result is kept. An agent that closes the
  // stream with OK gives no error, and "stream ended" then stands in for it.
  const auto finishBroken = [&] {
    if (!broken) broken = statusError(stream->Finish());
    if (!broken) broken = newError("stream ended");
    return broken;
  };
  while (ticker.next(context)) {
    Error failure;
    updater_agent::PingMessage ping;
    ping.set_id(pingID_);
    ping.set_ping_direction(updater_agent::UPDATER_TO_AGENT);
    // After a failure the short circuit keeps the task from writing to a finished stream. It still
    // ticks and logs the same cause.
    if (broken || !stream->Write(ping)) {
      failure = wrapError("ошибка отправки ping", finishBroken());
    } else {
      // The number moves on only after a successful write and goes on counting across streams.
      ++pingID_;
      updater_agent::PingMessage pong;
      // Blocks until the agent answers, so a silent agent gets no further pings. Cancelling the
      // call ends this wait.
      if (!stream->Read(&pong))
        failure = wrapError("ошибка получения pong", finishBroken());
      else
        lastPongTime_.Set(seams_.time->now());
    }
    // Stopping the task also makes the stream fail, and that is not reported as an error.
    if (failure && !context.done()) log_.Error().msg("Ошибка ping: " + errorText(failure));
  }
  log_.Debug().msg("Ping завершён по контексту");
  if (!broken) {
    if (!stream->WritesDone()) log_.Warn().msg("Ошибка закрытия стрима: " + errorText(finishBroken()));
    call->TryCancel();
    // A failed WritesDone has already called Finish through finishBroken, hence the second look at
    // broken.
    if (!broken) (void)stream->Finish();
  }
}

void Monitoring::watchdogTask(Context context) {
  Ticker ticker(seams_.time, settings_.watchInterval);
  while (ticker.next(context)) {
    const auto silence = seams_.time->now() - lastPongTime_.Get();
    // Silence equal to the limit is still accepted: with checks every 30 s and a limit of 2
    // minutes, 120 s passes and 150 s restarts the agent.
    if (silence <= settings_.timeout) continue;
    log_.Warn().msg("Не получен pong в течение " +
                    formatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(silence)) +
                    ", перезапускаем агента");
    {
      // Derived from the task's context, so stopping the watchdog also ends a restart in progress.
      const Context bound = Context::withTimeout(context, settings_.restartBound, seams_.time);
      log_.Debug().msg("Рестарт агента...");
      if (auto failure = Helpers::RestartAgent(bound, settings_.agentService, *seams_.runner))
        log_.Error().msg("Ошибка перезапуска агента: " + errorText(failure));
    }
    // The pause gives the agent time to come up, also after a failed restart. If the watchdog is
    // stopped meanwhile, it leaves without opening a new ping.
    if (!seams_.time->sleep(settings_.restartPause, context)) break;
    if (auto failure = restartPing()) log_.Error().msg("Ошибка перезапуска Ping: " + errorText(failure));
    // Gives the agent the full time again even if the ping could not be started; otherwise the
    // next check would restart it at once.
    lastPongTime_.Set(seams_.time->now());
  }
  log_.Debug().msg("watchdog завершён по контексту");
}

}  // namespace Nox::Noxu::Agent
