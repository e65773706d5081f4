// The runner of downloaded installers. An installer is started directly,
// with an argument vector, never through a command script or an
// interpreter: a script in a shared temporary folder could be planted or
// swapped by another local user and would then run as the service account.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "nox/noxa/logger/logger.h"
#include "services/crash/crash_reporter.h"
#include "services/platform/command_runner.h"
#include "services/platform/context.h"
#include "services/platform/process_list.h"

namespace Nox::Noxu::RunExecutable {

struct ProcessResult {
  std::string StdOut;
  std::string StdErr;
  int ExitCode = 0;
};

// The result of a run that happened (also one that failed with its exit
// status), and the run's error.
struct TaskOutcome {
  std::optional<ProcessResult> result;
  Plix10::Services::Error error;
};

struct RunnerSeams {
  std::shared_ptr<Plix10::Services::CommandRunner> runner = Plix10::Services::systemCommandRunner();
  std::shared_ptr<Plix10::Services::ProcessList> processes = Plix10::Services::systemProcessList();
  std::shared_ptr<Plix10::Services::CrashReporter> reporter;  // empty: the process's reporter
};

class RunExecutable {
 public:
  RunExecutable(Plix10::Services::Context context, const Logging::Logger& log, RunnerSeams seams = {});

  // Runs the installer at executable (joined to workingFolder when that is
  // not empty) with the blank-separated arguments, and waits for it.
  // ErrUtilityRunning when a program of that file name already runs;
  // ErrServiceStopped when the context ends first (the installer is then
  // killed); the exit-status error with the result for a non-zero status.
  TaskOutcome ProcessTask(const std::string& format, const std::filesystem::path& workingFolder,
                          const std::filesystem::path& executable, const std::string& arguments);

 private:
  Plix10::Services::Context ctx_;
  const Logging::Logger& log_;
  RunnerSeams seams_;
};

// The command a run starts: the executable itself and the arguments split
// at blanks. The format is not needed to start an installer.
Plix10::Services::Command installerCommand(const std::filesystem::path& executable, const std::string& arguments);

// "program arg1 arg2", for the log.
std::string commandLine(const Plix10::Services::Command& command);

}  // namespace Nox::Noxu::RunExecutable
