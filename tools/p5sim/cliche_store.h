// The register's cliché as escape text: ")D" reads it, ")d" replaces it.
// A write can be refused with a code set by the test.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct ClicheStore {
  Bytes text;
  std::optional<uint16_t> writeRefusal;
  int writes = 0;
};

std::optional<Reply> answerClicheStore(ClicheStore& cliche, const Command& command);

}  // namespace P5Sim
