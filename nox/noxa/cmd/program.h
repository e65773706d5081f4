// The agent's program: the command line, then the configuration, the
// logger and crash reporting; then either one service command, or the
// storage and the service (in the foreground from a terminal, under
// systemd otherwise) with its three components.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "nox/noxa/app/service_app.h"
#include "services/platform/admin_check.h"
#include "services/platform/command_runner.h"
#include "services/platform/folders.h"

namespace Nox::Agent {

struct ProgramSeams {
  std::shared_ptr<Plix10::Services::Folders> folders = Plix10::Services::environmentFolders();
  std::filesystem::path dotEnv = ".env";
  std::shared_ptr<Plix10::Services::AdminCheck> admin = Plix10::Services::systemAdminCheck();
  std::shared_ptr<Plix10::Services::CommandRunner> runner = Plix10::Services::systemCommandRunner();
  std::filesystem::path unitFolder = "/etc/systemd/system";
  std::optional<bool> interactive;
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
  // The waits between storage attempts.
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
};

// The exit status of a command line that ends before anything starts
// (help 0, an unknown option 2), or none to go on; command is set to the
// service command, if any.
std::optional<int> parseCommandLine(int argc, const char* const* argv, std::string& command, std::ostream& out,
                                    std::ostream& err);

// Opens the storage in up to three attempts, with the retry back-off
// between them; the last failure when all three failed (each failure is
// logged).
Plix10::Services::Result<std::shared_ptr<Storage::IStorage>> initStorage(const std::string& fileName,
                                                                         const Logging::Logger& log,
                                                                         Plix10::Services::TimeSource& time);

// The whole program; its exit status. A run of the service ends the
// process itself when the service stops.
int runProgram(int argc, const char* const* argv, ProgramSeams seams = {});

}  // namespace Nox::Agent
