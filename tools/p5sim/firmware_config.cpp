#include "tools/p5sim/firmware_config.h"

#include <cstdlib>

namespace P5Sim {

std::optional<Reply> answerFirmwareConfig(FirmwareConfig& config, const Command& command) {
  if (command.code != std::string("\x22\x41")) return std::nullopt;
  if (command.fields.size() < 2) return Reply::refused(ResultCode::kInvalidFormat);
  const long offset = std::atol(command.text(0).c_str());
  const long length = std::atol(command.text(1).c_str());
  if (offset < 0 || length <= 0) return Reply::refused(ResultCode::kInvalidFormat);
  ++config.partsServed;
  if (config.endless) return Reply::ok({Bytes(static_cast<size_t>(length), ' ')});
  const size_t from = static_cast<size_t>(offset);
  const std::string part = from < config.text.size() ? config.text.substr(from, static_cast<size_t>(length)) : "";
  return Reply::ok({bytesOf(part)});
}

}  // namespace P5Sim
