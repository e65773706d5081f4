// The register's settings groups: the read command of a group answers all
// its fields, the write command (the read code's lower-case letter) takes
// all of them back; the commit commands (second byte 0x80) are recorded.
// Every group the settings catalogue names exists, on the system channel
// and on the mini-POS channel, with neutral defaults that the settings
// reset ("r" 0x80) brings back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tools/p5sim/command_codec.h"
#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct SettingsGroups {
  struct Key {
    int channel = 0;
    uint8_t code1 = 0;
    uint8_t readCode2 = 0;
    bool operator<(const Key& other) const {
      return std::tie(channel, code1, readCode2) < std::tie(other.channel, other.code1, other.readCode2);
    }
  };
  struct Exchange {
    int channel = 0;
    std::string code;
    std::vector<Bytes> fields;
  };

  std::map<Key, std::vector<Bytes>> defaults;
  std::map<Key, std::vector<Bytes>> groups;
  // Writes and commits in the order they came, on every channel.
  std::vector<Exchange> writes;
  std::vector<Exchange> commits;
  int resets = 0;
  // A register without the third group's commit answers "not supported".
  bool thirdGroupCommitSupported = true;

  SettingsGroups();
  // A field of a group, for tests that prepare or check one.
  Bytes& field(int channel, char code1, char readCode2, size_t index);
  void reset() { groups = defaults; }
};

struct RegisterState;

// The settings reset on the fiscal channel ("r" 0x80), or nothing.
std::optional<Reply> answerSettingsReset(RegisterState& state, const Command& command);

// The system and mini-POS channels' group commands, or nothing.
std::optional<Reply> answerSettingsGroups(SettingsGroups& groups, int channel, const Command& command);

}  // namespace P5Sim
