// The document commands a register received, written "code:field,field"
// in order, with the status and identity reads, the storage's
// pass-through, the cashier's login and the tags left out.
#pragma once

#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Test {

inline std::vector<std::string> documentCommands(const P5Sim::CommandLayer& layer) {
  std::vector<std::string> out;
  for (const auto& command : layer.commands(P5Sim::kFiscalChannel)) {
    if (command.code == "01" || command.code == "21" || command.code == "B1" || command.code == "aA" ||
        command.code[0] == '4') {
      continue;
    }
    std::string line = command.code + ":";
    for (size_t i = 0; i < command.fields.size(); ++i) line += (i ? "," : "") + command.text(i);
    out.push_back(line);
  }
  return out;
}

}  // namespace P5Test
