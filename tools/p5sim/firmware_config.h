// The firmware's JSON description as the system command 0x22 0x41 serves
// it: the part of the text from an offset, at most the asked length. A
// register without one answers an empty part; an endless one always answers
// a full part, however far the reader goes.
#pragma once

#include <optional>
#include <string>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct FirmwareConfig {
  std::string text;  // CP866
  bool endless = false;
  int partsServed = 0;
};

std::optional<Reply> answerFirmwareConfig(FirmwareConfig& config, const Command& command);

}  // namespace P5Sim
