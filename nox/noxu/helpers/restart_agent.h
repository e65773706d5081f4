// Restarting the agent's system service: stop, then start, each through the
// command runner by absolute path.
#pragma once

#include <string>

#include "services/platform/command_runner.h"
#include "services/platform/context.h"

namespace Nox::Noxu::Helpers {

// The commands that stop and start a service on this system
// (systemctl stop|start <name>).
Plix10::Services::Command serviceStopCommand(const std::string& name);
Plix10::Services::Command serviceStartCommand(const std::string& name);

// Stops the service (its outcome is ignored: a stopped service is fine),
// then starts it; the error of the start, a non-zero status included. Both
// commands are killed when the context ends.
Plix10::Services::Error RestartAgent(const Plix10::Services::Context& context, const std::string& name,
                                     Plix10::Services::CommandRunner& runner);

}  // namespace Nox::Noxu::Helpers
