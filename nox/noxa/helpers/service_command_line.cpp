/*
 * Parses with CLI11 and turns its exceptions into an exit status, leaving the end of the process
 * to the caller.
 */
#include "nox/noxa/helpers/service_command_line.h"

#include <CLI/CLI.hpp>

namespace Nox::Helpers {

std::optional<int> parseServiceCommandLine(const std::string& title, const std::string& defaultName, int argc,
                                           const char* const* argv, std::string& command, std::ostream& out,
                                           std::ostream& err) {
  CLI::App app{title, argc > 0 ? argv[0] : defaultName};
  app.add_option("-s,--service", command,
                 "Выполнить сервисную команду. Возможные команды: start|stop|restart|install|uninstall");
  // In CLI11 both help exceptions derive from ParseError, so they must be caught first; otherwise
  // asking for help would end with 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    (void)app.exit(help, out, err);
    return 0;
  } catch (const CLI::CallForAllHelp& help) {
    (void)app.exit(help, out, err);
    return 0;
  } catch (const CLI::ParseError& failure) {
    // Whatever the parser's own code, a wrong command line ends with 2.
    (void)app.exit(failure, out, err);
    err << app.help();
    return 2;
  }
  // Without the option, command keeps what the caller put in it.
  return std::nullopt;
}

}  // namespace Nox::Helpers
