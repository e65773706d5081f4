/*
 * Turns the command line into one of three runs: storing a password read from standard input,
 * passing a service control command to the host, or running the GUI service until the host
 * returns. runGuiProgram parses the options and catches what escapes, while runProgram resolves
 * the folders first because the later steps build on them. The log file is opened after the
 * password branch has returned and is closed as the last step of the other runs. A fault that
 * reaches runGuiProgram is logged, reported and turned into exit status 1.
 */
#include "trevo/cmd/gui/gui_program.h"

#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

#include "services/crash/crash_settings.h"
#include "services/platform/command_runner.h"
#include "trevo/cmd/gui/api/gui_password.h"
#include "trevo/cmd/gui/gui_service.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Gui {
using Plix10::Services::errorText;

namespace {

struct Options {
  std::string service;
  std::string logsDirectory;
  std::string dataDirectory;
  std::string staticDirectory;
  std::string config;
  bool setPassword = false;
};

void banner(const GuiFolders& folders) {
  // Checked up front so that the lines below are not built when the level would drop them.
  if (!Log::enabled(Log::Level::Info)) return;
  const std::string stars(61, '*');
  for (const std::string& line :
       {std::string(" "), stars, std::string(" "), std::string("Запуск сервиса Quen Trevo. GUI v.") + kGuiVersion,
        std::string(" "), stars, std::string(" ")})
    Log::info(line);
  Log::info("Каталог данных - " + folders.dataDir.string());
  Log::info("Каталог логов - " + folders.logsDir.string());
  Log::info("Каталог SPA - " + folders.staticDir.string());
}

int setPassword(const std::filesystem::path& dataDir) {
  std::string password;
  std::getline(std::cin, password);
  // getline strips the newline but not a carriage return, so "abc\r\n" arrives as "abc\r" and is
  // cut to "abc". An empty line stays empty, which is the request to remove the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (auto error = storeGuiPassword(dataDir, password)) {
    std::cerr << errorText(error) << "\n";
    return 1;
  }
  std::cout << (password.empty() ? "Пароль GUI удалён" : "Пароль GUI сохранён") << "\n";
  return 0;
}

int runProgram(const Options& options) {
  GuiFolders folders;
  folders.logsDir = Shell::GetLogDirectory(options.logsDirectory, Shell::GetDefaultLogDirectory());
  // The "qg" subfolder belongs to the default alone; a folder given with -d is passed on as typed.
  folders.dataDir = Shell::GetDataDirectory(options.dataDirectory, Shell::GetDefaultDataDirectory() / "qg");
  // Leaves before the log file is opened, so this run answers on the standard streams.
  if (options.setPassword) return setPassword(folders.dataDir);
  folders.staticDir = Shell::GetStaticDirectory(options.staticDirectory);
  folders.settingsFile = options.config;

  // Has to precede the banner and the crash-reporting setup, whose lines belong in gui.log.
  Log::setLogFile(folders.logsDir.string(), "gui.log");
  banner(folders);
  if (auto error = Plix10::Services::initCrashReporting(guiCrashAddress(), kGuiVersion)) {
    Log::write(Log::Level::Fatal, "Ошибка инициализации Sentry - " + errorText(error));
    Log::closeLogger();
    return 1;
  }

  Plix10::Services::ServiceDefinition definition;
  definition.name = kServiceName;
  definition.displayName = "Quen Trevo GUI";
  definition.description = "Сервис отвечающий за web интерфейс Quen Trevo на компьютере пользователя.";
  definition.executable = programPath();
  definition.restartOnFailure = true;
  Plix10::Services::ServiceHost host(definition, Plix10::Services::systemCommandRunner());

  if (!options.service.empty()) {
    const auto error = host.control(options.service);
    if (error) {
      Log::error(errorText(error));
      // Whoever gave the command learns why it was refused without the log.
      std::cerr << errorText(error) << "\n";
    }
    Log::closeLogger();
    return error ? 1 : 0;
  }
  GuiService service(folders);
  if (auto error = host.run(service)) Log::error(errorText(error));
  // Joins the start thread, stops the server and closes the log, so an error from run has to be
  // logged before this call.
  service.shutdown();
  return 0;
}

// A fault at start is reported (when reporting is set up) and ends the
// program with a failure status.
int endOnFault(const std::string& fault, const std::string& stack) {
  // Logged before the report is attempted; the log closes last because reportFault writes to it as
  // well.
  Log::write(Log::Level::Fatal, fault);
  reportFault(fault, stack);
  Log::closeLogger();
  return 1;
}

}  // namespace

std::string guiCrashAddress() {
  // getenv gives a null pointer for an unset variable only, so one set to nothing passes this test
  // and its empty text is returned.
  if (const char* address = std::getenv("TREVO_CRASH_DSN")) return address;
  return std::string("https://0d3f6a9c2e5b8174d0f3a6c9e2b58147:1e4a7d0c3f6b9258e1a4d7c0f3b69285@") +
         TREVO_GUI_CRASH_HOST + "/123";
}

int runGuiProgram(int argc, char** argv) {
  CLI::App app("Quen Trevo GUI");
  Options options;
  app.add_option("-s,--service", options.service,
                 "Выполнить сервисную команду. Возможные команды: start|stop|restart|install|uninstall");
  app.add_option("-l,--logs-directory", options.logsDirectory,
                 "Каталог логов. Если не указан, используется каталог по умолчанию");
  app.add_option("-d,--data-directory", options.dataDirectory,
                 "Каталог данных. Если не указан, используется каталог по умолчанию");
  app.add_option("-f,--static-directory", options.staticDirectory,
                 "Каталог статики. Если не указан, используется каталог по умолчанию");
  app.add_option("-c,--config", options.config, "Путь к конфигурационному файлу");
  app.add_flag("--set-password", options.setPassword,
               "Прочитать новый пароль GUI из стандартного ввода (пустая строка удаляет пароль)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 throws for --help too; exit prints the help or the error text and gives the matching
    // status, 0 for help.
    return app.exit(error);
  }
  // The reporter's thread is stopped before exit's handlers take the TLS
  // library down under it.
  const Plix10::Services::StopCrashReportingOnReturn stopReporting;
  try {
    return runProgram(options);
  } catch (const Plix10::Services::Fault& fault) {
    // A folder that cannot be written, or a fault at start.
    return endOnFault(fault.text(), fault.stack());
  } catch (const std::exception& fault) {
    return endOnFault(fault.what(), Plix10::Services::currentStack());
  }
}

}  // namespace Trevo::Gui
