#include "tools/p5sim/firmware_config.h"

#include <cstdlib>

#include "tools/p5sim/register_model.h"

namespace P5Sim {
namespace {

std::optional<Reply> answerFirmwareConfig(FirmwareConfig& config, const Command& command) {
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

}  // namespace

std::optional<Reply> answerPrintSystem(RegisterState& state, const Command& command) {
  if (command.code == std::string("\x22\x41")) return answerFirmwareConfig(state.firmwareConfig, command);
  if (command.code == ")D") return Reply::ok({state.cliche.text});
  if (command.code == ")d") {
    if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    if (state.cliche.writeRefusal) return Reply::refused(*state.cliche.writeRefusal);
    state.cliche.text = command.fields[0];
    ++state.cliche.writes;
    return Reply::ok();
  }
  return std::nullopt;
}

}  // namespace P5Sim
