/*
 * Runs the update service's process from command line to exit status. Each stage needs the one
 * before: the configuration says where the log goes, and the logger takes the failures of what
 * follows. Inside the startup guard the program either carries out one service command and
 * returns, or checks the update server's address and runs the service until it is stopped. A
 * service that has run leaves through _Exit, so runProgram returns only for the shorter paths.
 */
#include "nox/noxu/cmd/program.h"

#include <cstdlib>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxa/common/guard.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "nox/noxa/helpers/service_command_line.h"
#include "services/crash/crash_settings.h"
#include "services/platform/secure_address.h"
#include "services/platform/service_host.h"

namespace Nox::Noxu::Cmd {

using namespace Plix10::Services;

std::optional<int> parseCommandLine(int argc, const char* const* argv, std::string& command, std::ostream& out,
                                    std::ostream& err) {
  return Nox::Helpers::parseServiceCommandLine("Сервис обновления Агента NOX", "noxu", argc, argv, command, out, err);
}

// The match is exact: "INFO", "error" and an empty text all give 0, the most talkative level.
int logLevelOf(const std::string& text) {
  if (text == "info") return 1;
  if (text == "warn") return 2;
  return 0;
}

int runProgram(int argc, const char* const* argv, ProgramSeams seams) {
  std::string command;
  if (auto status = parseCommandLine(argc, argv, command, *seams.out, *seams.err)) return *status;

  auto config = Config::NewYAMLConfig(seams.config);
  // There is no logger yet, so the error stream is the only place for this failure.
  if (!config.ok()) {
    *seams.err << errorText(config.error()) << std::endl;
    return 1;
  }
  const auto& settings = (*config)->GetSettings();
  Logging::Logger log({Logging::withVariant(Logging::Variant::UpdateService),
                       Logging::withFile((std::filesystem::path(settings.Logs.Dir) / "nox-updater.log").string()),
                       Logging::withLogLevel(static_cast<Logging::LogLevel>(logLevelOf(settings.Logs.LogLevel)))});
  // The notes were collected while the configuration was read, before a logger existed, and are
  // written out now.
  for (const auto& note : (*config)->startupNotes()) (note.warning ? log.Warn() : log.Info()).msg(note.text);

  // Declared before reporting is started, so that each later return from this function stops it, a
  // failed start included.
  const Plix10::Services::StopCrashReportingOnReturn stopReporting;
  if (auto failure = Plix10::Services::initCrashReporting(Plix10::Services::crashReportingAddress(), kProgramVersion))
    log.Fatal().msg("Ошибка инициализации Sentry - " + errorText(failure));

  int status = 0;
  Common::startupGuard(
      [&] {
        const std::string stars(61, '*');
        log.Info().msg(stars);
        log.Info().msg(std::string("Запуск сервиса NOX: Обновление v.") + kProgramVersion);
        log.Info().msg(stars);

        auto executable = Nox::Helpers::GetExecutablePath();
        // The executable is dereferenced just below, so this relies on Panic not coming back.
        if (!executable.ok()) log.Panic().msg("Ошибка создания сервиса: " + errorText(executable.error()));
        ServiceHost host({App::kServiceName, App::kDisplayName, App::kDescription, *executable, {}, true}, seams.runner,
                         seams.unitFolder);
        host.overrideInteractive(seams.interactive);

        // Service commands are handled before the address check, so a service with a refused
        // address can still be stopped or uninstalled.
        if (!command.empty()) {
          if (auto failure = host.control(command))
            log.Panic().msg("Ошибка управления сервисом: " + errorText(failure));
          return;
        }
        // The installers it brings run with full rights: a plain-HTTP
        // update server on another machine is refused before the start.
        if (auto insecure = checkSecureAddress(settings.OTA.URL, "сервер обновлений (ota.url)")) {
          log.Error().msg("Ошибка запуска сервиса: " + errorText(insecure));
          *seams.err << errorText(insecure) << std::endl;
          status = 1;
          return;
        }
        App::AppSeams appSeams;
        appSeams.admin = seams.admin;
        appSeams.out = seams.out;
        // The callback refers to host, which is declared before app and so is destroyed after it.
        appSeams.requestServiceStop = [&host] { host.requestStop(); };
        App::ServiceApp app(*config, log, host.interactive(), appSeams);
        if (auto failure = host.run(app)) log.Panic().msg("Ошибка выполнения сервиса: " + errorText(failure));
        // The service manager (or the terminal) asked the service to
        // stop: the process ends now, without waiting for its tasks.
        if (auto file = log.fileWriter()) (void)file->close();
        // No destructors or exit handlers run from here, which is why the log file is closed by
        // hand first.
        std::_Exit(0);
      },
      log, *Plix10::Services::processReporter());
  return status;
}

}  // namespace Nox::Noxu::Cmd
