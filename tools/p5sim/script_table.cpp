/*
 * Looks up the answer for the script named in the first field, after recording the call, so calls
 * for unknown scripts are kept too.
 */
#include "tools/p5sim/script_table.h"

namespace P5Sim {

Reply ScriptTable::run(const Command& command) {
  if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
  ScriptCall call{command.text(0), std::nullopt};
  if (command.fields.size() > 1) call.parameter = command.fields[1];
  calls.push_back(call);
  const auto found = answers.find(call.id);
  return found == answers.end() ? Reply::refused(ResultCode::kNoSuchScript) : found->second;
}

}  // namespace P5Sim
