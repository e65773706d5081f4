/*
 * Builds the settings groups from the catalogue and answers the commands that read, write, commit
 * and reset them. Each group is a list of fields under its channel and two code bytes. The
 * defaults stay as built, while reads and writes work on a copy that a reset replaces. A group
 * command is tried as a commit, then as a read, and last as a write.
 */
#include "tools/p5sim/settings_groups.h"

#include <charconv>

#include "tools/p5catalogue/settings_catalogue.h"
#include "tools/p5sim/register_model.h"

namespace P5Sim {
namespace {

constexpr uint8_t kCommit = 0x80;
constexpr uint8_t kLowerCase = 32;

// Reads the numbers between colons from start on: "0:40:65:0:3" from 2 gives 40, 65, 0 and 3. A
// part without leading digits counts as 0, also an empty one after a last colon.
std::vector<int> addressNumbers(const std::string& address, size_t start) {
  std::vector<int> numbers;
  while (start <= address.size()) {
    const size_t colon = address.find(':', start);
    const size_t end = colon == std::string::npos ? address.size() : colon;
    int value = 0;
    std::from_chars(address.data() + start, address.data() + end, value);
    numbers.push_back(value);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return numbers;
}

// What a fresh register holds: texts empty, numbers 0.
Bytes neutralValue(int type) {
  if (type == 4 || type == 10 || type == 15 || type == 18) return {};
  if (type == 23) return bytesOf("0000");
  return bytesOf("0");
}

}  // namespace

SettingsGroups::SettingsGroups() {
  for (const P5Catalogue::CatalogueSetting& setting : P5Catalogue::settings()) {
    int channel = 0;
    std::vector<int> numbers;
    if (setting.address.rfind("0:", 0) == 0) {
      channel = kSystemChannel;
      numbers = addressNumbers(setting.address, 2);
    } else if (setting.address.rfind("minipos:", 0) == 0) {
      channel = kMiniPosChannel;
      numbers = addressNumbers(setting.address, 8);
    }
    // Addresses with any other prefix have left the list empty and drop out here. The first two
    // numbers are the group's codes and the fourth is the field's index.
    if (numbers.size() < 4) continue;
    const Key key{channel, static_cast<uint8_t>(numbers[0]), static_cast<uint8_t>(numbers[1])};
    std::vector<Bytes>& fields = defaults[key];
    const auto index = static_cast<size_t>(numbers[3]);
    // Settings may come in any order: index 3 first makes four fields, and the gaps hold "0" until
    // their own setting fills them.
    if (fields.size() <= index) fields.resize(index + 1, bytesOf("0"));
    fields[index] = neutralValue(setting.type);
  }
  // The register's 0 in its fiscal-data operator channel is the driver's
  // network relay; a fresh simulated register has Ethernet of its own, so
  // that only the tests of the relay start it.
  std::vector<Bytes>& ofdChannel = defaults[{kSystemChannel, '(', 'A'}];
  if (ofdChannel.empty()) ofdChannel.resize(1);
  ofdChannel[0] = bytesOf("2");
  groups = defaults;
}

// Creates a missing group or field, empty. Growing a group also changes how many fields a write
// must carry. The reference does not outlast a later growth of the group or a reset.
Bytes& SettingsGroups::field(int channel, char code1, char readCode2, size_t index) {
  std::vector<Bytes>& fields = groups[{channel, static_cast<uint8_t>(code1), static_cast<uint8_t>(readCode2)}];
  if (fields.size() <= index) fields.resize(index + 1);
  return fields[index];
}

std::optional<Reply> answerSettingsReset(RegisterState& state, const Command& command) {
  if (command.code != std::string{'r', static_cast<char>(kCommit)}) return std::nullopt;
  ++state.settingsGroups.resets;
  // Only the values go back; the recorded writes and commits and the reset count stay.
  state.settingsGroups.reset();
  return Reply::ok();
}

std::optional<Reply> answerSettingsGroups(SettingsGroups& state, int channel, const Command& command) {
  if (command.code.size() != 2) return std::nullopt;
  // The casts make the bytes unsigned, as a plain char holding 0x80 may be negative and would not
  // equal kCommit.
  const auto code1 = static_cast<uint8_t>(command.code[0]);
  const auto code2 = static_cast<uint8_t>(command.code[1]);
  if (code2 == kCommit) {
    const bool known = channel == kSystemChannel ? (code1 == '(' || code1 == ')' || code1 == '0')
                                                 : (channel == kMiniPosChannel && code1 == '(');
    if (!known) return std::nullopt;
    if (channel == kSystemChannel && code1 == '0' && !state.thirdGroupCommitSupported)
      return Reply::refused(ResultCode::kNotSupported);
    state.commits.push_back({channel, command.code, command.fields});
    return Reply::ok();
  }
  if (auto group = state.groups.find({channel, code1, code2}); group != state.groups.end()) {
    return Reply::ok(group->second);
  }
  // Keeps the subtraction below from going under zero. A write with 'a' (97) finds the group read
  // with 'A' (65).
  if (code2 < kLowerCase) return std::nullopt;
  auto group = state.groups.find({channel, code1, static_cast<uint8_t>(code2 - kLowerCase)});
  if (group == state.groups.end()) return std::nullopt;
  if (command.fields.size() != group->second.size()) return Reply::refused(ResultCode::kInvalidFormat);
  // Recorded as sent, before empty fields are merged with the stored values; a write refused for
  // its field count is not recorded.
  state.writes.push_back({channel, command.code, command.fields});
  // An empty field leaves the stored value; one NUL byte empties it.
  for (size_t i = 0; i < command.fields.size(); ++i) {
    const Bytes& value = command.fields[i];
    if (value.empty()) continue;
    group->second[i] = value == Bytes{0} ? Bytes{} : value;
  }
  return Reply::ok();
}

}  // namespace P5Sim
