// The register's journal looked up by document: "RR" by number answers the
// document's GUID and date-time, "RQ" by GUID answers its number and
// date-time. A document the table does not hold is refused.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct JournalSearchEntry {
  Bytes guid;
  std::string dateTime = "150126103000";  // DDMMYYHHMMSS
};

struct JournalSearch {
  std::map<uint32_t, JournalSearchEntry> documents;
};

struct RegisterState;
std::optional<Reply> answerJournalSearch(RegisterState& state, const Command& command);

}  // namespace P5Sim
