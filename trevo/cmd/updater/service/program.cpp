/*
 * Prepares the folders, the log and crash reporting, then either carries out one service command
 * or runs the update service. The command line options choose the folders and the branch. Both
 * branches share the same service definition and host, and the log is opened first so that later
 * steps can report their failures to it.
 */
#include "trevo/cmd/updater/service/program.h"

#include "services/crash/crash_settings.h"
#include "services/platform/service_host.h"
#include "trevo/cmd/updater/api/program_file.h"
#include "trevo/cmd/updater/service/crash_address.h"
#include "trevo/cmd/updater/service/fault_guard.h"
#include "trevo/cmd/updater/service/updater_service.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Updater {

using Plix10::Services::errorText;

namespace {

void writeBanner(const std::filesystem::path& dataDir, const std::filesystem::path& logsDir) {
  const std::string stars(61, '*');
  for (const auto& line : {std::string(" "), stars, std::string(" "),
                           "Запуск сервиса обновления Quen Trevo v." + std::string(kServiceVersion), std::string(" "),
                           stars, std::string(" ")})
    Log::info(line);
  Log::info("Каталог данных - " + dataDir.string());
  Log::info("Каталог логов - " + logsDir.string());
}

}  // namespace

int runProgram(const ProgramOptions& options, const std::filesystem::path& programFile) {
  const auto logsDir = Shell::GetLogDirectory(options.logsDirectory, Shell::GetDefaultLogDirectory());
  const auto dataDir = Shell::GetDataDirectory(options.dataDirectory, Shell::GetDefaultDataDirectory() / "qu");
  Log::setLogFile(logsDir.string(), "updater.log");
  writeBanner(dataDir, logsDir);

  // fatal does not return, so nothing below runs without crash reporting having been set up.
  if (auto error = Plix10::Services::initCrashReporting(crashReportAddress(), kServiceVersion))
    fatal("Ошибка инициализации Sentry - " + errorText(error));

  Plix10::Services::ServiceDefinition definition{kServiceName, kDisplayName, kDescription, programFile, {}, true};
  Plix10::Services::ServiceHost host(definition, Plix10::Services::systemCommandRunner());
  // A command such as "stop" ends here, before the service object is made. A failed command leaves
  // through fatal with status 1.
  if (!options.service.empty()) {
    if (auto error = host.control(options.service)) fatal(errorText(error));
    Log::closeLogger();
    return 0;
  }

  Log::info("Вход в основной цикл сервиса");
  UpdaterSetup setup;
  setup.dataDir = dataDir;
  setup.logsDir = logsDir;
  setup.settingsFile = options.config;
  UpdaterService service(std::move(setup));
  // An error from the host is logged, but the service is still shut down below and the program
  // returns 0.
  if (auto error = host.run(service)) Log::error(errorText(error));
  service.shutdown();
  return 0;
}

}  // namespace Trevo::Updater
