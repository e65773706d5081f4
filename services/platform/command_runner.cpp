/*
 * Turns a non-zero exit status into an error and implements the recording runner, whose commands
 * and queued answers share one mutex.
 */
#include "services/platform/command_runner.h"

namespace Plix10::Services {

Error exitStatusError(const CommandOutcome& outcome) {
  if (outcome.exitStatus == 0) return {};
  return newError("exit status " + std::to_string(outcome.exitStatus));
}

void RecordingCommandRunner::answer(Result<CommandOutcome> outcome) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(outcome));
}

Result<CommandOutcome> RecordingCommandRunner::run(const Context& context, const Command& command) {
  std::lock_guard lock(mutex_);
  // Recorded before the context check, so a run refused by an ended context still shows in
  // commands() but uses up no answer.
  commands_.push_back(command);
  if (context.done()) return context.err();
  if (answers_.empty()) return CommandOutcome{};
  Result<CommandOutcome> outcome = answers_.front();
  if (answers_.size() > 1) answers_.erase(answers_.begin());
  return outcome;
}

std::vector<Command> RecordingCommandRunner::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

}  // namespace Plix10::Services
