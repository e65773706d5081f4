// How the register takes new firmware: its boot loader on channel 0xE0
// (information block, speed switch, block writes, start) and the system
// channel's load commands ("+@", "+A", "+E", "+I", "+H", "+!"). Every
// command is recorded; the images are reassembled from their blocks so that
// a test compares them with what it loaded. A start or restart makes the
// register go silent for a while and come back, as another model or with
// another application version when the test says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"

namespace P5Sim {

struct RegisterState;
class RegisterModel;

struct BootLoader {
  bool present = true;  // false: the channel is refused (driver error 11)
  uint32_t signature = 0x12345678;
  uint32_t protocolVersion = 1;
  uint32_t projectId = 5;
  uint32_t deviceNumber = 57;
  uint32_t start = 0x08010000;
  uint32_t length = 65536;
  size_t blockSize = 112;
  // The codes in order, as "E4 31"; the block writes as address and data.
  std::vector<std::string> commands;
  std::vector<std::pair<uint32_t, Bytes>> writes;
  int speedSwitches = 0;
  Bytes speedSwitchData;
  int starts = 0;
};

// The firmware the register runs, as the system channel's "\x22\x34" reads
// it back (offset and length as decimal texts): an image behind the
// 0xF82C91F2 header with its size.
struct FirmwareStore {
  Bytes bytes = defaultImage();
  std::vector<std::pair<size_t, size_t>> reads;  // offset and length of every read

  static Bytes defaultImage();
};

struct FirmwareLoading {
  BootLoader boot;
  FirmwareStore store;
  bool endSupported = true;        // "+E"; false answers not supported
  std::vector<std::string> codes;  // the load commands in order
  Bytes mainImage;
  Bytes type1Image;
  Bytes scriptsImage;
  std::vector<std::string> scriptsTotals;    // the total field of every "+H"
  std::vector<std::vector<Bytes>> restarts;  // the fields of every "+!"
  // A start ("EE 1") or restart ("+!") silences the register this long;
  // nothing: it keeps answering.
  std::optional<int> restartDelayMs;
  // The application version ("22" field 4) after the next start or restart.
  std::optional<std::string> versionAfterRestart;

  // The whole image of the boot loader's writes, from the area's start.
  Bytes bootImage() const;
};

// The system channel's load commands and the reads of the firmware store.
std::optional<Reply> answerFirmwareSystem(RegisterState& state, const Command& command);
// The boot loader's answer; nothing when the register has none.
std::optional<Answer> answerBootLoader(RegisterState& state, const Bytes& command);
// Serves the boot channel of the register from the model's state.
void attachBootLoader(Register& reg, RegisterModel& model);

}  // namespace P5Sim
