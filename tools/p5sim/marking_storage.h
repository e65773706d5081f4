// The fiscal storage's marking commands behind the pass-through: B1 checks
// a code offline, B5 forms the marking server's request, B6 takes the
// server's answer, B2 accepts or declines, B3 clears the check results.
// Their answers are scripted; the storage's refusals come from its errors.
#pragma once

#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct FnMarking {
  Bytes checkAnswer{0x0F, 0x00};    // B1: result, reason not checked
  Bytes request{0x52, 0x45, 0x51};  // B5
  // B6: the online result, then the answer's tags (2100: type 4).
  Bytes serverAnswerResult{0x0F, 0x34, 0x08, 0x01, 0x00, 0x04};
  Bytes acceptAnswer{0x0F};  // B2
  // The server answers B6 received, in order.
  std::vector<Bytes> serverAnswers;
  int clears = 0;
};

Reply runFnMarking(FnMarking& marking, uint8_t command, const Bytes& data);

}  // namespace P5Sim
