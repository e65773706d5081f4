// The update service program "updater".
#include <CLI/CLI.hpp>

#include "services/crash/crash_settings.h"
#include "trevo/cmd/updater/api/program_file.h"
#include "trevo/cmd/updater/service/fault_guard.h"
#include "trevo/cmd/updater/service/program.h"

// CLI11_PARSE returns from main by itself on a help request or a bad option, so neither the guard
// nor the program is reached then.
int main(int argc, char** argv) {
  using namespace Trevo::Updater;
  // The parser keeps references to these fields and fills them while parsing, so the options are
  // declared before it and outlive it.
  ProgramOptions options;
  CLI::App app{kDisplayName, "updater"};
  app.add_option("-s,--service", options.service,
                 "Выполнить сервисную команду. Возможные команды: start|stop|restart|install|uninstall");
  app.add_option("-l,--logs-directory", options.logsDirectory,
                 "Каталог логов. Если не указан, используется каталог по умолчанию");
  app.add_option("-d,--data-directory", options.dataDirectory,
                 "Каталог данных. Если не указан, используется каталог по умолчанию");
  app.add_option("-c,--config", options.config, "Путь к конфигурационному файлу");
  CLI11_PARSE(app, argc, argv);

  // The reporter's thread is stopped before exit's handlers take the TLS
  // library down under it.
  const Plix10::Services::StopCrashReportingOnReturn stopReporting;
  // The guarded task returns nothing, so the exit status is carried out through this variable.
  int status = 0;
  guarded([&] {
    auto program = programPath();
    // The name from the command line is used when the program's own path cannot be found.
    status = runProgram(options, program ? *program : std::filesystem::path(argv[0]));
  });
  return status;
}
