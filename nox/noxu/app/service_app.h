// The update service's application inside the service host: Start checks
// the rights when started from a terminal and starts Run; Run makes the
// update logic (again every 5 s while that fails) and runs its main loop
// until the service context ends; Shutdown stops the tasks and waits for
// them at most 10 s.
#pragma once

#include <condition_variable>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "nox/noxa/logger/logger.h"
#include "nox/noxu/config/config.h"
#include "nox/noxu/logic/updater_logic.h"
#include "services/crash/crash_reporter.h"
#include "services/platform/admin_check.h"
#include "services/platform/context.h"
#include "services/platform/service_host.h"
#include "services/platform/time_source.h"

namespace Nox::Noxu::App {

inline constexpr const char* kServiceName = "nox-updater";
inline constexpr const char* kDisplayName = "NOX: Updater";
inline constexpr const char* kDescription = "NOX: Обновление";

using LogicFactory = std::function<Plix10::Services::Result<std::unique_ptr<Logic::UpdaterLogic>>(
    Plix10::Services::Context, std::shared_ptr<Config::IConfig>, const Logging::Logger&)>;

struct AppSeams {
  std::shared_ptr<Plix10::Services::AdminCheck> admin = Plix10::Services::systemAdminCheck();
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::shared_ptr<Plix10::Services::CrashReporter> reporter;  // empty: the process's reporter
  LogicFactory makeLogic;                                     // empty: NewUpdaterLogic with the system's seams
  // Ends the process (a run from a terminal whose service context ended).
  std::function<void(int status)> exitProcess;
  // Asks the service manager to stop this service.
  std::function<void()> requestServiceStop;
  std::ostream* out = &std::cout;
};

class ServiceApp : public Plix10::Services::Service {
 public:
  ServiceApp(std::shared_ptr<Config::IConfig> config, const Logging::Logger& log, bool interactive,
             AppSeams seams = {});
  ~ServiceApp() override;
  ServiceApp(const ServiceApp&) = delete;
  ServiceApp& operator=(const ServiceApp&) = delete;

  Plix10::Services::Error start() override;
  Plix10::Services::Error stop() override;
  void Run();
  void Shutdown();

  bool isInteractiveMode() const { return isInteractiveMode_; }

 private:
  void addTask();
  void taskDone();
  Plix10::Services::Context serviceContext();
  void waitForEnd(const Plix10::Services::Context& context);

  std::shared_ptr<Config::IConfig> Cnf;
  const Logging::Logger& Log;
  bool interactive_;
  bool isInteractiveMode_ = false;
  AppSeams seams_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Plix10::Services::Context> ctx_;
  // Ends with the application object: stops retries and waits that the
  // service context does not reach.
  Plix10::Services::Context life_ = Plix10::Services::Context::withCancel(Plix10::Services::Context());
  int waitGroup_ = 0;
  std::unique_ptr<Logic::UpdaterLogic> fsm_;
  std::thread runTask_;
  std::thread mainLoopTask_;
  std::thread shutdownWaiter_;
};

}  // namespace Nox::Noxu::App
