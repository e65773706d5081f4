// The register's user memory as "QA"-"QF" meet it: a block of bytes read
// and written by address, refused past its end with the register's
// out-of-range code, and committed by "QD". Beside it the values the
// built-in scripts keep under 16-bit identifiers: "1001" stores one, "1002"
// reads it back (a script answer set by a test takes precedence).
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct RegisterState;

// The code the register answers for an address outside its user memory.
constexpr uint16_t kUserMemoryOutOfRange = 0x4452;

struct UserMemory {
  Bytes data = Bytes(256, 0);
  int commits = 0;
  std::map<uint16_t, Bytes> scriptValues;
};

std::optional<Reply> answerUserMemory(RegisterState& state, const Command& command);

}  // namespace P5Sim
