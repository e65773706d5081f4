// The agent's watchdog: a ping stream to the agent every interval, and a
// check every watch interval that restarts the agent's service (and the
// ping stream) when no answer came for longer than the time-out.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "nox/noxa/logger/logger.h"
#include "nox/noxu/helpers/mutex_var.h"
#include "services/platform/command_runner.h"
#include "services/platform/context.h"
#include "services/platform/time_source.h"
#include "updater_agent.grpc.pb.h"

namespace Nox::Noxu::Agent {

struct MonitoringSettings {
  std::chrono::nanoseconds pingInterval = std::chrono::seconds(10);
  std::chrono::nanoseconds watchInterval = std::chrono::seconds(30);
  std::chrono::nanoseconds timeout = std::chrono::seconds(120);
  // The agent's service, its restart's bound and the pause before the
  // ping stream opens again.
  std::string agentService = "nox-agent";
  std::chrono::nanoseconds restartBound = std::chrono::seconds(30);
  std::chrono::nanoseconds restartPause = std::chrono::seconds(5);
};

struct MonitoringSeams {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::shared_ptr<Plix10::Services::CommandRunner> runner = Plix10::Services::systemCommandRunner();
};

class Monitoring {
 public:
  Monitoring(std::shared_ptr<updater_agent::UpdateService::StubInterface> client, const Logging::Logger& log,
             MonitoringSettings settings = {}, MonitoringSeams seams = {});
  ~Monitoring();
  Monitoring(const Monitoring&) = delete;
  Monitoring& operator=(const Monitoring&) = delete;

  // "ping уже запущен" while a ping task is set.
  Plix10::Services::Error StartPing();
  // "watchdog уже запущен" while a watchdog task is set.
  Plix10::Services::Error StartWatchdog();
  void stopPing();
  void stopWatchdog();
  Plix10::Services::Error restartPing();

  std::chrono::system_clock::time_point lastPongTime() const { return lastPongTime_.Get(); }

 private:
  struct Task {
    std::optional<Plix10::Services::Context> context;
    std::thread thread;
  };
  void pingTask(Plix10::Services::Context context);
  void watchdogTask(Plix10::Services::Context context);
  void stopTask(Task& task);

  std::shared_ptr<updater_agent::UpdateService::StubInterface> client_;
  const Logging::Logger& log_;
  MonitoringSettings settings_;
  MonitoringSeams seams_;

  uint64_t pingID_ = 0;  // the ping task's alone
  Helpers::MutexVar<std::chrono::system_clock::time_point> lastPongTime_;

  std::mutex tasksMutex_;
  Task ping_;
  Task watchdog_;
};

}  // namespace Nox::Noxu::Agent
