/*
 * Serves the firmware flag, the pattern's identifier and its text by offset, with the faults a
 * test has set. Nothing is remembered between parts except the list of offsets asked, so a part
 * can be asked for again.
 */
#include "tools/p5sim/settings_pattern.h"

#include <algorithm>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

Reply answerPart(SettingsPattern& pattern, const Command& command) {
  const auto offsetField = command.number(0);
  if (!offsetField) return Reply::refused(ResultCode::kInvalidFormat);
  const uint32_t offset = static_cast<uint32_t>(*offsetField);
  // Recorded before the refusals below, so a refused offset is listed as well.
  pattern.offsetsAsked.push_back(offset);
  if (!pattern.text || pattern.refuseAtOffset == offset) {
    return Reply::refused(pattern.text ? pattern.partRefusal : ResultCode::kNotSupported);
  }
  const std::string& text = *pattern.text;
  // With 2500 bytes and parts of 1024, offsets 0, 1024 and 2048 give 1024, 1024 and 452 bytes, and
  // 2500 gets the end answer. An endless pattern takes precedence over the end without a field.
  if (offset >= text.size()) {
    if (pattern.neverEnds) return Reply::ok({Bytes(pattern.partSize, 'x')});
    if (pattern.partWithoutField) return Reply::ok();
    return Reply::ok({Bytes{}});
  }
  const size_t length = std::min(pattern.partSize, text.size() - offset);
  return Reply::ok({bytesOf(text.substr(offset, length))});
}

}  // namespace

std::optional<Reply> answerSettingsPattern(RegisterState& state, const Command& command) {
  SettingsPattern& pattern = state.settingsPattern;
  if (command.code == "24") {
    if (pattern.shortFirmwareAnswer) return Reply::ok({bytesOf("1")});
    return Reply::ok({bytesOf("1"), bytesOf(pattern.developmentFlag)});
  }
  if (command.code == "Q1") {
    if (!pattern.identifier) return Reply::refused(pattern.identifierRefusal);
    if (pattern.shortIdentifierAnswer) return Reply::ok({bytesOf(pattern.packageName)});
    return Reply::ok({bytesOf(pattern.packageName), *pattern.identifier});
  }
  if (command.code == "Q3") return answerPart(pattern, command);
  return std::nullopt;
}

}  // namespace P5Sim
