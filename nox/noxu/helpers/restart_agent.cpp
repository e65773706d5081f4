/*
 * Builds the systemctl commands and hands them to the given runner one after the other, so the
 * start is sent only after the stop has returned.
 */
#include "nox/noxu/helpers/restart_agent.h"

namespace Nox::Noxu::Helpers {

using namespace Plix10::Services;

namespace {

const char* const kSystemctl = "/usr/bin/systemctl";

}  // namespace

Command serviceStopCommand(const std::string& name) { return Command{kSystemctl, {"stop", name}, {}}; }

Command serviceStartCommand(const std::string& name) { return Command{kSystemctl, {"start", name}, {}}; }

Error RestartAgent(const Context& context, const std::string& name, CommandRunner& runner) {
  (void)runner.run(context, serviceStopCommand(name));
  auto started = runner.run(context, serviceStartCommand(name));
  if (!started.ok()) return started.error();
  // A non-zero status arrives as a successful run, so it has to be turned into an error here.
  return exitStatusError(*started);
}

}  // namespace Nox::Noxu::Helpers
