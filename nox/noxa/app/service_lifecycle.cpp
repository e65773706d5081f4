// The service's life: the start checks, the Run task with its bus and
// three components, the stop with the shutdown notice, and the bounded
// wait for the components.
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/common/guard.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "services/crash/crash_settings.h"

namespace Nox::App {

using Plix10::Services::Context;
using Plix10::Services::Error;

ServiceApp::~ServiceApp() {
  ctx_.cancel();
  if (runTask_.joinable()) runTask_.join();
  std::vector<std::thread> components;
  {
    std::lock_guard lock(componentsMutex_);
    components.swap(components_);
  }
  for (auto& component : components)
    if (component.joinable()) component.join();
}

Plix10::Services::CrashReporter& ServiceApp::reporter() {
  if (!lifecycle_.reporter) lifecycle_.reporter = Plix10::Services::processReporter();
  return *lifecycle_.reporter;
}

void ServiceApp::runGuarded(const std::function<void()>& body, bool forceStop) {
  (void)Common::guard(body, forceStop, log_.get(), reporter());
}

Error ServiceApp::start() {
  if (lifecycle_.interactive) {
    auto admin = Helpers::HasAdminPrivileges(*lifecycle_.admin);
    // Why the agent did not start must be in the log at any level.
    if (!admin) log_->Fatal().msg("ошибка определения прав пользователя");
    if (!*admin) {
      const char* refusal = "Для запуска сервиса необходимы права администратора";
      *lifecycle_.out << refusal << std::endl;
      log_->Fatal().msg(refusal);
    }
    isInteractiveMode_ = true;
    log_->Info().msg("Старт сервиса из терминала");
  } else {
    isInteractiveMode_ = false;
    log_->Info().msg("Старт сервиса из операционной системы");
  }
  reporter();
  // A fault inside Run is reported after its clean-up and does not end the
  // process; the service host still ends it at the stop.
  runTask_ = std::thread([this] { runGuarded([this] { Run(); }, false); });
  return {};
}

void ServiceApp::Run() {
  // The clean-up runs on every way out, a fault included; the fault then
  // goes on to the guard.
  struct CleanUp {
    ServiceApp& app;
    ~CleanUp() {
      app.WaitAndClose();
      app.exit_.set_value();
    }
  } cleanUp{*this};
  log_->Info().msg("Запускаем сервис...");
  auto made = Bus::NewEventBus(log_);
  subscribe(made);
  {
    std::lock_guard lock(busMutex_);
    runningBus_ = made;
  }
  startComponents();
  log_->Info().msg("Сервис успешно запущен");
  while (!ctx_.done()) (void)Plix10::Services::systemTime()->sleep(std::chrono::hours(24), ctx_);
  log_->Info().msg("Получен сигнал остановки сервиса");
}

void ServiceApp::runComponent(const char* startLine, const char* joinLine, const char* leaveLine, bool forceStop,
                              const std::function<void()>& body) {
  std::lock_guard lock(componentsMutex_);
  components_.emplace_back([this, startLine, joinLine, leaveLine, forceStop, body] {
    log_->Info().msg(startLine);
    runGuarded(
        [&] {
          if (!joinLine) {
            body();
            return;
          }
          WaitGroupPlace place(waitGroup_);
          log_->Debug().msg(joinLine);
          body();
          log_->Debug().msg(leaveLine);
        },
        forceStop);
  });
}

void ServiceApp::startComponents() {
  const auto& components = lifecycle_.components;
  auto eb = eb_;
  if (components.appServer) {
    runComponent("Запуск сервера обмена с бизнес-приложениями",
                 "Группа ожидания: добавляем запущенный сервер взаимодействия с бизнес-приложениями",
                 "Группа ожидания: освобождаем от сервера взаимодействия с бизнес-приложениями", true,
                 [this, eb, run = components.appServer] { run(ctx_, eb); });
  }
  if (components.updaterServer) {
    runComponent("Запуск сервера обмена с апдейтером",
                 "Группа ожидания: добавляем запущенный сервер взаимодействия с приложением обновления",
                 "Группа ожидания: освобождаем от сервера взаимодействия с приложением обновления", false,
                 [this, eb, run = components.updaterServer] { run(ctx_, eb); });
  }
  if (components.platformClient) {
    // The platform client joins the wait group itself, with its tasks.
    runComponent("Запуск взаимодействия с облаком", nullptr, nullptr, false,
                 [this, eb, run = components.platformClient] { run(ctx_, eb, waitGroup_); });
  }
}

Error ServiceApp::stop() {
  log_->Info().msg("Останавливаем сервис...");
  if (bus()) sendShutdownNotifications();
  ctx_.cancel();
  if (runTask_.joinable()) exited_.wait();
  return {};
}

std::shared_ptr<Bus::EventBus> ServiceApp::bus() const {
  std::lock_guard lock(busMutex_);
  return runningBus_;
}

bool ServiceApp::WaitAndClose() {
  log_->Info().msg("Дожидаемся завершения горутин");
  if (waitGroup_.WaitFor(lifecycle_.componentsWait)) {
    log_->Info().msg("Все потоки завершились");
    return true;
  }
  log_->Error().msg("Тайм-аут завершения! Принудительно выходим");
  return false;
}

}  // namespace Nox::App
