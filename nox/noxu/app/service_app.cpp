/*
 * Runs the updater's state machine as a service. start launches Run on its own thread; Run creates
 * the logic, retrying until it succeeds, starts the main loop on another thread and then waits for
 * the service context to end. Shutdown cancels that context and waits a bounded time for the
 * counted tasks. life_ stands above every service context, and mutex_ guards ctx_ and the task
 * count, whose changes are announced through changed_.
 */
#include "nox/noxu/app/service_app.h"

#include <cstdlib>

#include "nox/noxa/common/guard.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "services/crash/crash_settings.h"

namespace Nox::Noxu::App {

using namespace Plix10::Services;

namespace {

constexpr auto kRetryPause = std::chrono::seconds(5);
constexpr auto kShutdownBound = std::chrono::seconds(10);

}  // namespace

ServiceApp::ServiceApp(std::shared_ptr<Config::IConfig> config, const Logging::Logger& log, bool interactive,
                       AppSeams seams)
    : Cnf(std::move(config)), Log(log), interactive_(interactive), seams_(std::move(seams)) {
  if (!seams_.reporter) seams_.reporter = Plix10::Services::processReporter();
  if (!seams_.makeLogic)
    seams_.makeLogic = [](Context context, std::shared_ptr<Config::IConfig> config, const Logging::Logger& log) {
      return Logic::NewUpdaterLogic(std::move(context), std::move(config), log);
    };
  if (!seams_.exitProcess)
    seams_.exitProcess = [this](int status) {
      // _Exit runs no destructors, so the log file is closed by hand first.
      if (auto file = Log.fileWriter()) (void)file->close();
      std::_Exit(status);
    };
}

ServiceApp::~ServiceApp() {
  life_.cancel();
  serviceContext().cancel();
  {
    // The shutdown waiter also checks life_, and cancelling that does not signal changed_. Taking
    // the mutex keeps this wake-up from falling between the waiter's check and its wait.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  if (shutdownWaiter_.joinable()) shutdownWaiter_.join();
  // Run is the one that assigns mainLoopTask_, so it must have ended before that thread is looked
  // at.
  if (runTask_.joinable()) runTask_.join();
  if (mainLoopTask_.joinable()) mainLoopTask_.join();
}

Context ServiceApp::serviceContext() {
  std::lock_guard lock(mutex_);
  return ctx_ ? *ctx_ : life_;
}

void ServiceApp::addTask() {
  std::lock_guard lock(mutex_);
  ++waitGroup_;
}

void ServiceApp::taskDone() {
  std::lock_guard lock(mutex_);
  --waitGroup_;
  changed_.notify_all();
}

Error ServiceApp::start() {
  if (interactive_) {
    auto admin = Nox::Helpers::HasAdminPrivileges(*seams_.admin);
    if (!admin.ok()) Log.Fatal().msg("ошибка определения прав пользователя");
    if (!*admin) {
      *seams_.out << "Для запуска сервиса необходимы права администратора" << std::endl;
      Log.Fatal().msg("Для запуска сервиса необходимы права администратора");
    }
    isInteractiveMode_ = true;
    Log.Info().msg("Старт сервиса из терминала");
  } else {
    isInteractiveMode_ = false;
    Log.Info().msg("Старт сервиса из операционной системы");
  }
  {
    std::lock_guard lock(mutex_);
    ctx_ = Context::withCancel(life_);
  }
  runTask_ = std::thread([this] { Common::guard([this] { Run(); }, false, &Log, *seams_.reporter); });
  return {};
}

Error ServiceApp::stop() {
  Log.Info().msg("Останавливаем сервис...");
  return {};
}

void ServiceApp::waitForEnd(const Context& context) {
  std::mutex waitMutex;
  std::condition_variable ended;
  bool done = false;
  // Declared after the locals its callback uses, so it is destroyed before them.
  auto subscription = context.onDone([&] {
    std::lock_guard lock(waitMutex);
    done = true;
    ended.notify_all();
  });
  std::unique_lock lock(waitMutex);
  ended.wait(lock, [&] { return done; });
}

void ServiceApp::Run() {
  addTask();
  Context context;
  for (;;) {
    // Each attempt gets a new context, published in ctx_ so that Shutdown cancels the current one.
    context = Context::withCancel(life_);
    {
      std::lock_guard lock(mutex_);
      ctx_ = context;
    }
    Log.Info().msg(std::string("Сервис ") + "linux-systemd" + " запускается...");
    // Counted on behalf of the main loop before its thread exists. A failed attempt gives the
    // count back below; otherwise the loop's thread does so when it ends.
    addTask();
    auto logic = seams_.makeLogic(context, Cnf, Log);
    if (logic.ok()) {
      std::lock_guard lock(mutex_);
      fsm_ = std::move(*logic);
      break;
    }
    Log.Error().msg("Ошибка создания UpdaterLogic: " + errorText(logic.error()));
    taskDone();
    if (!seams_.time->sleep(kRetryPause, life_)) {
      taskDone();
      return;
    }
  }
  mainLoopTask_ = std::thread([this, context] {
    Common::guard(
        [&] {
          if (auto failure = fsm_->MainLoop()) {
            Log.Error().msg("Машина состояний остановилась по ошибке: " + errorText(failure));
            // Wakes Run, which then ends the service. A main loop that stops without an error
            // cancels nothing, and Run goes on waiting.
            context.cancel();
          } else {
            Log.Info().msg("Машина состояний остановлена");
          }
          taskDone();
        },
        true, &Log, *seams_.reporter);
  });
  Log.Info().msg("Сервис успешно запущен");
  waitForEnd(context);
  Log.Error().msg("Завершение контекста сервиса произошло без параметра");
  Log.Error().msg("Останавливаем сервис по не известной причине...");
  // Run's own count has to go before Shutdown is called, or Shutdown would wait its full ten
  // seconds for the very thread it runs on.
  taskDone();
  if (life_.done()) return;  // the application itself is going away
  if (isInteractiveMode_) {
    Shutdown();
    seams_.exitProcess(1);
  } else if (seams_.requestServiceStop) {
    seams_.requestServiceStop();
  }
}

void ServiceApp::Shutdown() {
  Log.Info().msg("Остановка сервиса...");
  const Context completed = Context::withCancel(Context());
  // Assigning to a thread that is still joinable would terminate the process, so the waiter of an
  // earlier call is joined first.
  if (shutdownWaiter_.joinable()) shutdownWaiter_.join();
  shutdownWaiter_ = std::thread([this, completed] {
    Common::guard(
        [&] {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return waitGroup_ <= 0 || life_.done(); });
          completed.cancel();
        },
        false, &Log, *seams_.reporter);
  });
  // Ends the wait in Run. The sleep below is cut short by completed once the count falls to zero;
  // lasting the whole bound means that tasks were still running.
  if (auto context = serviceContext(); !context.done()) context.cancel();
  // The waiter ends with the tasks, or with the application.
  if (seams_.time->sleep(kShutdownBound, completed))
    Log.Info().msg("Сервис остановлен по таймауту");
  else
    Log.Info().msg("Сервис остановлен");
}

}  // namespace Nox::Noxu::App
