// Starting another program: an argument vector handed to the program itself
// (never through a shell, so no argument is ever re-read as syntax), its
// output captured, and the process killed when the context ends.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/platform/context.h"
#include "services/platform/error.h"

namespace Plix10::Services {

struct Command {
  // An absolute path: a program is never looked up along PATH.
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // Empty: the caller's working folder.
  std::filesystem::path workingFolder;
};

struct CommandOutcome {
  int exitStatus = 0;  // the exit code; 128 + the signal's number when a signal ended it
  std::string standardOutput;
  std::string standardError;
};

// "exit status N" for a non-zero status, as Go words it; no error for 0.
Error exitStatusError(const CommandOutcome& outcome);

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // The outcome of a program that ran to its end (whatever its status); an
  // error when it could not start, or the context's error when the context
  // ended first (the process is then killed).
  virtual Result<CommandOutcome> run(const Context& context, const Command& command) = 0;
};

std::shared_ptr<CommandRunner> systemCommandRunner();

// Records every command and answers each with a canned outcome (the last
// one repeats; none given: status 0 and no output).
class RecordingCommandRunner : public CommandRunner {
 public:
  void answer(Result<CommandOutcome> outcome);
  Result<CommandOutcome> run(const Context& context, const Command& command) override;
  std::vector<Command> commands() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Command> commands_;
  std::vector<Result<CommandOutcome>> answers_;
};

}  // namespace Plix10::Services
