/*
 * Answers document lookups from the journal table held in the register state, by number through
 * the map's key and by GUID through a scan; commands other than these two get no value, so the
 * caller can tell "not mine" from a refusal.
 */
#include "tools/p5sim/journal_search.h"

#include <string>

#include "tools/p5sim/register_model.h"
#include "tools/p5sim/result_codes.h"

namespace P5Sim {

std::optional<Reply> answerJournalSearch(RegisterState& state, const Command& command) {
  JournalSearch& table = state.journalSearch;
  if (command.code == "RR") {
    if (command.fields.empty()) return Reply::refused(ResultCode::kFnNoMoreData);
    const auto number = command.number(0);
    if (!number) return Reply::refused(ResultCode::kInvalidFormat);
    const auto found = table.documents.find(static_cast<uint32_t>(*number));
    if (found == table.documents.end()) return Reply::refused(ResultCode::kFnNoMoreData);
    return Reply::ok({found->second.guid, bytesOf(found->second.dateTime)});
  }
  if (command.code == "RQ") {
    // The map is keyed by number, so the scan runs in ascending order: if documents 3 and 7 shared
    // a GUID, 3 would be answered.
    for (const auto& [number, entry] : table.documents) {
      if (entry.guid == command.field(0)) return Reply::ok({bytesOf(std::to_string(number)), bytesOf(entry.dateTime)});
    }
    return Reply::refused(ResultCode::kFnNoMoreData);
  }
  return std::nullopt;
}

}  // namespace P5Sim
