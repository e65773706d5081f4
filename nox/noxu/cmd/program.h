// The update service's program: the command line, then the configuration,
// the logger and crash reporting, then the service (in the foreground from
// a terminal, under systemd otherwise) or one service command.
#pragma once

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "nox/noxu/app/service_app.h"
#include "nox/noxu/config/config.h"
#include "services/platform/command_runner.h"

namespace Nox::Noxu::Cmd {

inline constexpr const char* kProgramVersion = "0.2.3.0";

struct ProgramSeams {
  Config::ConfigSources config;
  std::shared_ptr<Plix10::Services::AdminCheck> admin = Plix10::Services::systemAdminCheck();
  std::shared_ptr<Plix10::Services::CommandRunner> runner = Plix10::Services::systemCommandRunner();
  std::filesystem::path unitFolder = "/etc/systemd/system";
  std::optional<bool> interactive;
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
};

// The exit status of a command line that ends before the service starts
// (help 0, an unknown option 2), or none to go on; command is set to the
// service command, if any.
std::optional<int> parseCommandLine(int argc, const char* const* argv, std::string& command, std::ostream& out,
                                    std::ostream& err);

// The logger's level for the configured text: info 1, warn 2, else debug 0.
int logLevelOf(const std::string& text);

// The whole program; its exit status.
int runProgram(int argc, const char* const* argv, ProgramSeams seams = {});

}  // namespace Nox::Noxu::Cmd
