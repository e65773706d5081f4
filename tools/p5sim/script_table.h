// The register's script engine as "Q2" meets it: an answer per script
// identifier, and every call with its parameter in order. A script the
// table does not hold is refused with the unknown-script code.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct ScriptCall {
  std::string id;
  std::optional<Bytes> parameter;  // absent when "Q2" carried the id alone
};

struct ScriptTable {
  std::map<std::string, Reply> answers;
  std::vector<ScriptCall> calls;

  Reply run(const Command& command);
};

}  // namespace P5Sim
