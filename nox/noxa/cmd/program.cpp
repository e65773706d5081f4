/*
 * Takes the agent from its command line to its exit status. A command line that settles itself
 * returns at once; otherwise the configuration comes first, because it names the log file and
 * level, and the logger second, because the later steps report to it. An empty command then opens
 * the storage, builds the service from the shared configuration, logger and storage, and runs it
 * on the host, while a service command goes to the same kind of host and returns. A run of the
 * service leaves through _Exit, the other paths through the return value.
 */
#include "nox/noxa/cmd/program.h"

#include <cstdlib>

#include "nox/noxa/app/logging_config.h"
#include "nox/noxa/cmd/components.h"
#include "nox/noxa/common/guard.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "nox/noxa/helpers/service_command_line.h"
#include "services/crash/crash_settings.h"
#include "services/platform/go_format.h"
#include "services/platform/service_host.h"

namespace Nox::Agent {

using namespace Plix10::Services;

namespace {

constexpr int kStorageAttempts = 3;

void logStars(const Logging::Logger& log, const std::string& line) {
  const std::string stars(61, '*');
  log.Info().msg(stars);
  log.Info().msg(line);
  log.Info().msg(stars);
}

}  // namespace

std::optional<int> parseCommandLine(int argc, const char* const* argv, std::string& command, std::ostream& out,
                                    std::ostream& err) {
  return Helpers::parseServiceCommandLine("Агент NOX", "noxa", argc, argv, command, out, err);
}

Result<std::shared_ptr<Storage::IStorage>> initStorage(const std::string& fileName, const Logging::Logger& log,
                                                       TimeSource& time) {
  // Keeps the last failure beyond the loop; it is returned only after the third attempt, since a
  // success returns from inside.
  Error failure;
  for (int attempt = 0; attempt < kStorageAttempts; ++attempt) {
    auto opened = Storage::NewBoltStorage(fileName, {App::kSessionsBucket, App::kTasksBucket});
    if (opened) {
      log.Info().msg("Хранилище успешно инициализировано");
      return *opened;
    }
    if (auto entry = log.Warn(); entry.enabled())
      entry.msgf("Ошибка инициализации хранилища (попытка %d/%d): %s", attempt + 1, kStorageAttempts,
                 errorText(opened.error()).c_str());
    failure = opened.error();
    if (attempt + 1 == kStorageAttempts) {
      if (auto entry = log.Error(); entry.enabled())
        entry.msgf("Ошибка инициализации хранилища: %s", errorText(failure).c_str());
      break;
    }
    // After attempt 0 the wait is 5 s and after attempt 1 about 18.6 s; the third failure has
    // already left the loop, so nothing sleeps before giving up.
    const auto wait = Helpers::RetryTimeout(attempt);
    if (auto entry = log.Info(); entry.enabled())
      entry.msgf("Повторная попытка через %s", formatDuration(wait).c_str());
    (void)time.sleep(wait, Context());
  }
  return failure;
}

int runProgram(int argc, const char* const* argv, ProgramSeams seams) {
  std::string command;
  if (auto status = parseCommandLine(argc, argv, command, *seams.out, *seams.err)) return *status;

  auto cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(seams.folders),
                               Config::defaultConfigPath(*seams.folders),
                               {seams.folders, systemTime(), nullptr, seams.dotEnv});
  const auto settings = cnf->GetSettings();
  auto log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{
      Logging::withLogLevel(App::logLevelFromText(settings.LogLevel)), Logging::withFile(settings.LogFileName)});

  // Declared before reporting is set up, so its destructor covers the return at the end of the
  // function. The service's own end through _Exit runs no destructors and so skips it.
  const Plix10::Services::StopCrashReportingOnReturn stopReporting;
  if (auto failure =
          Plix10::Services::initCrashReporting(Plix10::Services::crashReportingAddress(), App::kAgentVersion))
    log->Fatal().msg("Ошибка инициализации Sentry - " + errorText(failure));

  // The lambda sets this through its capture; the value reaches the last line when the lambda
  // returns, after a failed storage or a service command.
  int status = 0;
  Common::startupGuard(
      [&] {
        // Stays null for a service command, which returns before the storage is used.
        std::shared_ptr<Storage::IStorage> st;
        if (command.empty()) {
          logStars(*log, std::string("Запуск сервиса NOX: Агент ") + App::kAgentVersion);
          auto opened = initStorage(settings.Storage.FileName, *log, *seams.time);
          if (!opened) {
            // A failed start must not look like success to the service
            // manager, and whoever started the program learns why without
            // the log.
            *seams.err << "Ошибка инициализации хранилища: " << errorText(opened.error()) << std::endl;
            status = 1;
            return;
          }
          st = *opened;
          st->SetSecretKey(settings.Storage.Key);
        }
        auto executable = Helpers::GetExecutablePath();
        if (!executable) log->Panic().msg("Ошибка создания сервиса: " + errorText(executable.error()));
        ServiceHost host({App::kServiceName, App::kDisplayName, App::kDescription, *executable, {}, true}, seams.runner,
                         seams.unitFolder);
        host.overrideInteractive(seams.interactive);

        if (!command.empty()) {
          if (auto entry = log->Debug(); entry.enabled())
            entry.msgf("Выполнение сервисной операции: %s", command.c_str());
          if (auto failure = host.control(command)) {
            Helpers::HandleServiceControlError(failure, *log);
            *seams.err << "Ошибка управления сервисом: " << errorText(failure) << std::endl;
            status = 1;
          }
          return;
        }

        // The cloud component holds a reference to this pointer. _Exit ends the process from
        // inside this frame, so a component still running at the stop does not see the pointer
        // destroyed.
        std::unique_ptr<Cloud::PlatformClient> cloud;
        App::LifecycleSeams lifecycle;
        lifecycle.components = agentComponents(cnf, log, cloud);
        lifecycle.admin = seams.admin;
        // Asked of the host after the override above, so that the application and the host go by
        // the same choice.
        lifecycle.interactive = host.interactive();
        lifecycle.out = seams.out;
        auto app = std::make_shared<App::ServiceApp>(cnf, st, log, systemTime(), std::move(lifecycle));
        if (auto failure = host.run(*app)) {
          Helpers::HandleRunError(failure, *log);
          status = 1;
        } else {
          logStars(*log, std::string("Сервис NOX: Агент v.") + App::kAgentVersion + " остановлен");
        }
        // Components still running after the stop's bound are abandoned:
        // the process ends now, without waiting for them, and leaves the
        // storage to them rather than closing it under their feet.
        if (app->componentsEnded()) st->Close();
        // _Exit runs no destructors, so the log file is closed by hand, after the closing lines
        // above.
        if (auto file = log->fileWriter()) (void)file->close();
        std::_Exit(status);
      },
      *log, *Plix10::Services::processReporter());
  return status;
}

}  // namespace Nox::Agent
