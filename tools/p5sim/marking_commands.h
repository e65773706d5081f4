// The register's marking-code commands ("U@", "UE", "UA", "UB", "UC", "UD",
// "UP", "UQ") and the code parser "bE": each answers from a table that a
// test may rewrite (answer fields, or a refusal) and is recorded with its
// fields.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct RegisterState;

struct MarkingCommands {
  // Answers by command code; a code without a row is not answered here.
  std::map<std::string, Reply> answers;
  std::vector<Command> received;

  // A register whose check went through: valid offline, valid online.
  MarkingCommands();
  // The received commands of one code, in order.
  std::vector<Command> of(const std::string& code) const;
};

std::optional<Reply> answerMarking(RegisterState& state, const Command& command);

}  // namespace P5Sim
