// The renewal of the fiscal storage's marking-check keys, on both sides:
// the register's own renewal ("UR", "US"; the marking commands answer
// "UD"), and the storage's part of
// a renewal the driver carries out (D7 00 its state, D0 the request, D1
// the keys server's answer). Each answers what a test sets and records
// what it received.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct FnKeys {
  // D7 00: the renewal-state byte; no value answers an empty block.
  std::optional<uint8_t> renewalState = 0;
  // D0's answer: the request for the keys server.
  Bytes request = {0x52, 0x51, 0x01, 0x02};
  // D1: the register's result code for each answer in turn (the last one
  // stays); success when empty.
  std::deque<uint16_t> answerResults;
  std::vector<Bytes> requestTimes;  // D0's data
  std::vector<Bytes> answers;       // D1's data
};

// D7 00, D0 and D1, or nothing for another storage command.
std::optional<Reply> runFnKeys(FnKeys& keys, uint8_t command, const Bytes& data);

struct KeysRenewal {
  // A register that cannot renew the keys itself refuses "UR".
  bool supported = true;
  // "US" answers "not finished" this many times before it finishes.
  int unfinishedPolls = 0;
  // "US" field 1 once finished: the register's result code as decimal text.
  std::string result = "0";
  std::vector<Command> received;

  std::vector<Command> of(const std::string& code) const;
};

struct RegisterState;

std::optional<Reply> answerKeysRenewal(RegisterState& state, const Command& command);

}  // namespace P5Sim
