/*
 * Answers the one command that reads the firmware description, and leaves other codes to other
 * handlers by returning nothing.
 */
#include "tools/p5sim/firmware_config.h"

namespace P5Sim {

std::optional<Reply> answerFirmwareConfig(FirmwareConfig& config, const Command& command) {
  if (command.code != std::string("\x22\x41")) return std::nullopt;
  const auto offset = command.number(0);
  const auto length = command.number(1);
  if (!offset || !length || *length == 0) return Reply::refused(ResultCode::kInvalidFormat);
  ++config.partsServed;
  if (config.endless) return Reply::ok({Bytes(static_cast<size_t>(*length), ' ')});
  // With a 10-byte text, offset 8 and length 4 give the last 2 bytes, and offset 10 gives an empty
  // part.
  const size_t from = static_cast<size_t>(*offset);
  const std::string part = from < config.text.size() ? config.text.substr(from, static_cast<size_t>(*length)) : "";
  return Reply::ok({bytesOf(part)});
}

}  // namespace P5Sim
