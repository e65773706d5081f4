/*
 * Runs the user-memory commands on one block of bytes and keeps the script values in a map of
 * their own. Commands that need no address are answered first; then the address is checked once,
 * and the reads and writes after it rely on it lying inside the block. A write changes the block
 * at once, and "QD" only counts the commit.
 */
#include "tools/p5sim/user_memory.h"

#include <algorithm>
#include <string>

#include "tools/p5sim/register_model.h"

namespace P5Sim {
namespace {

std::optional<Reply> runDataScript(RegisterState& state, const Command& command) {
  const std::string id = command.text(0);
  // An id that has an entry in scripts.answers is left alone, which is how a test's own answer
  // wins.
  if ((id != "1001" && id != "1002") || state.scripts.answers.count(id) != 0) return std::nullopt;
  const Bytes parameter = command.field(1);
  // Recorded before the length check, so refused calls are listed too. A missing parameter is kept
  // as nullopt, apart from an empty one.
  state.scripts.calls.push_back({id, command.fields.size() > 1 ? std::optional<Bytes>(parameter) : std::nullopt});
  if (parameter.size() < 4) return Reply::refused(ResultCode::kInvalidFormat);
  // The key is the first two bytes, low byte first, and the value starts at byte 4: 34 12 00 00 AA
  // stores AA under 0x1234.
  const uint16_t key = static_cast<uint16_t>(parameter[0] | (parameter[1] << 8));
  if (id == "1001") {
    state.userMemory.scriptValues[key] = Bytes(parameter.begin() + 4, parameter.end());
    return Reply::ok();
  }
  const auto found = state.userMemory.scriptValues.find(key);
  return Reply::ok({found == state.userMemory.scriptValues.end() ? Bytes{} : found->second});
}

}  // namespace

std::optional<Reply> answerUserMemory(RegisterState& state, const Command& command) {
  const std::string& code = command.code;
  if (code == "Q2") return runDataScript(state, command);
  if (code.size() != 2 || code[0] != 'Q' || code[1] < 'A' || code[1] > 'F') return std::nullopt;
  Bytes& data = state.userMemory.data;
  if (code == "QA") return Reply::ok({bytesOf(std::to_string(data.size()))});
  if (code == "QD") {
    ++state.userMemory.commits;
    return Reply::ok();
  }
  const auto addressField = command.number(0);
  if (!addressField) return Reply::refused(ResultCode::kInvalidFormat);
  const size_t address = static_cast<size_t>(*addressField);
  if (address >= data.size()) return Reply::refused(kUserMemoryOutOfRange);
  const auto at = data.begin() + static_cast<long>(address);
  if (code == "QB") {
    const auto count = command.number(1);
    if (!count) return Reply::refused(ResultCode::kInvalidFormat);
    // Compared with the space left, not by adding to the address, so a huge count cannot wrap
    // round. At address 250 of 256, 6 bytes pass and 7 are refused.
    if (static_cast<size_t>(*count) > data.size() - address) return Reply::refused(kUserMemoryOutOfRange);
    return Reply::ok({Bytes(at, at + static_cast<long>(*count))});
  }
  if (code == "QE") {
    Bytes text;
    // A text without a closing zero runs to the end of the memory.
    for (auto it = at; it != data.end() && *it != 0; ++it) text.push_back(*it);
    return Reply::ok({text});
  }
  // "QC" writes the bytes as they are, "QF" a text closed by a zero byte.
  Bytes value = command.field(1);
  // Added before the range check, so the zero needs room as well.
  if (code == "QF") value.push_back(0);
  if (code != "QC" && code != "QF") return Reply::refused(ResultCode::kInvalidFormat);
  if (value.size() > data.size() - address) return Reply::refused(kUserMemoryOutOfRange);
  std::copy(value.begin(), value.end(), at);
  return Reply::ok();
}

}  // namespace P5Sim
