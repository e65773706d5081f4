/*
 * Answers marking commands by looking their code up in a table that starts out with successful
 * replies. The table also decides what is handled: removing a row makes its command fall through
 * unanswered and unrecorded, while a row holding a refusal is still recorded.
 */
#include "tools/p5sim/marking_commands.h"

#include "tools/p5sim/register_model.h"

namespace P5Sim {

MarkingCommands::MarkingCommands() {
  // Result 15: every bit of a code that passed the storage's and the
  // server's checks; the answer's tag 2100 reports the code's type.
  const Bytes answerTags{0x34, 0x08, 0x01, 0x00, 0x04};
  answers["U@"] = Reply::ok({bytesOf("15"), bytesOf("0")});
  answers["UE"] = Reply::ok({bytesOf("0"), bytesOf("15"), answerTags, bytesOf("1")});
  answers["UA"] = Reply::ok({bytesOf("1"), bytesOf("0"), bytesOf("15"), answerTags, bytesOf("1")});
  answers["UB"] = Reply::ok({bytesOf("15")});
  answers["UC"] = Reply::ok();
  answers["UD"] = Reply::ok();
  answers["UP"] = Reply::ok();
  answers["UQ"] = Reply::ok({bytesOf("1"), bytesOf("0"), bytesOf("120")});
  answers["bE"] = Reply::ok({Bytes{0x44, 0x4D, 0x00, 0x01}});
}

// Returns copies, so a caller can keep the list while more commands arrive.
std::vector<Command> MarkingCommands::of(const std::string& code) const {
  std::vector<Command> found;
  for (const Command& command : received) {
    if (command.code == code) found.push_back(command);
  }
  return found;
}

std::optional<Reply> answerMarking(RegisterState& state, const Command& command) {
  MarkingCommands& marking = state.markingCommands;
  const auto row = marking.answers.find(command.code);
  if (row == marking.answers.end()) return std::nullopt;
  marking.received.push_back(command);
  // The reply is copied and the row stays, so repeating a command gives the same answer until the
  // table is changed.
  return row->second;
}

}  // namespace P5Sim
