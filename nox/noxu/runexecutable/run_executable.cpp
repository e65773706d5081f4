/*
 * Runs one installer as a child process and turns what happened into a TaskOutcome. ProcessTask
 * first looks for a process of the same file name, then builds a Command through installerCommand,
 * logs it with commandLine and hands it to the runner seam, blocking until that returns. The
 * result stays empty when the name is already in use or the context has ended.
 */
#include "nox/noxu/runexecutable/run_executable.h"

#include <sstream>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxa/common/guard.h"
#include "nox/noxu/helpers/utility_running.h"
#include "services/crash/crash_settings.h"

namespace Nox::Noxu::RunExecutable {

using namespace Plix10::Services;

RunExecutable::RunExecutable(Context context, const Logging::Logger& log, RunnerSeams seams)
    : ctx_(std::move(context)), log_(log), seams_(std::move(seams)) {
  // The guard in ProcessTask dereferences the reporter, so an empty seam has to be filled here.
  if (!seams_.reporter) seams_.reporter = Plix10::Services::processReporter();
}

Command installerCommand(const std::filesystem::path& executable, const std::string& arguments) {
  Command command{executable, {}, {}};
  std::istringstream words(arguments);
  // Extraction skips runs of blanks, so no empty argument arises. Quotes are ordinary characters
  // and do not hold words together.
  for (std::string word; words >> word;) command.arguments.push_back(word);
  return command;
}

std::string commandLine(const Command& command) {
  std::string line = command.program.string();
  for (const auto& argument : command.arguments) line += " " + argument;
  return line;
}

TaskOutcome RunExecutable::ProcessTask(const std::string& /*format*/, const std::filesystem::path& workingFolder,
                                       const std::filesystem::path& executable, const std::string& arguments) {
  auto running = Helpers::CheckUtilityIsRunning(executable.filename().string(), *seams_.processes);
  // A failed lookup is only logged and the installer still starts; only a positive match refuses
  // it.
  if (!running.ok())
    log_.Error().msg(errorText(running.error()));
  else if (*running)
    return {std::nullopt, CommonErrors::ErrUtilityRunning()};

  TaskOutcome outcome;
  // A fault while running the installer leaves the service in a state
  // nobody planned for: it is reported and the service ends.
  Common::guard(
      [&] {
        const auto path = workingFolder.empty() ? executable : workingFolder / executable;
        log_.Error().msg("cmd = [" + path.string() + "]");
        Command command = installerCommand(path, arguments);
        command.workingFolder = workingFolder;
        log_.Error().msg("script cmd = [" + commandLine(command) + "]");
        auto ran = seams_.runner->run(ctx_, command);
        if (!ran.ok()) {
          // A stop also surfaces as a failed run, so the context is asked first; otherwise it
          // would be reported as exit code -1.
          if (ctx_.done()) {
            outcome.error = CommonErrors::ErrServiceStopped();
            return;
          }
          outcome.result = ProcessResult{{}, {}, -1};
          outcome.error = ran.error();
          return;
        }
        outcome.result = ProcessResult{ran->standardOutput, ran->standardError, ran->exitStatus};
        outcome.error = exitStatusError(*ran);
      },
      true, &log_, *seams_.reporter);
  return outcome;
}

}  // namespace Nox::Noxu::RunExecutable
