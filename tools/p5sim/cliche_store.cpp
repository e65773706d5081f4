/*
 * Serves reads and writes of one stored text; a refused write leaves both the text and the write
 * count as they were.
 */
#include "tools/p5sim/cliche_store.h"

namespace P5Sim {

std::optional<Reply> answerClicheStore(ClicheStore& cliche, const Command& command) {
  if (command.code == ")D") return Reply::ok({cliche.text});
  if (command.code != ")d") return std::nullopt;
  if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
  if (cliche.writeRefusal) return Reply::refused(*cliche.writeRefusal);
  cliche.text = command.fields[0];
  ++cliche.writes;
  return Reply::ok();
}

}  // namespace P5Sim
