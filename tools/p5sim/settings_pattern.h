// The register's settings pattern as "24", "Q1" and "Q3" serve it: the
// firmware's development flag, the pattern's identifier, and the pattern
// text in parts. By default the register publishes no pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct SettingsPattern {
  // "24": the flag in the second answer field ("0" release); a short
  // answer has only the first field.
  std::string developmentFlag = "0";
  bool shortFirmwareAnswer = false;
  // "Q1": the script package's name, then the identifier's bytes; none
  // refuses. A short answer has the name alone.
  std::string packageName = "1";
  std::optional<Bytes> identifier;
  bool shortIdentifierAnswer = false;
  uint16_t identifierRefusal = ResultCode::kNotSupported;
  // "Q3": the published text; none refuses every part.
  std::optional<std::string> text;
  size_t partSize = 1024;
  // A refusal at one offset, and a register that never sends the empty part.
  std::optional<uint32_t> refuseAtOffset;
  uint16_t partRefusal = ResultCode::kNotSupported;
  bool neverEnds = false;
  bool partWithoutField = false;  // the end is an answer without any field
  // Every offset asked for, in order.
  std::vector<uint32_t> offsetsAsked;
};

struct RegisterState;
std::optional<Reply> answerSettingsPattern(RegisterState& state, const Command& command);

}  // namespace P5Sim
