/*
 * Builds the fields of the status answer: the named booleans are merged with otherFlags into one
 * number, and each number then goes out as decimal text.
 */
#include "tools/p5sim/status_word.h"

#include <string>

#include "tools/p5sim/command_codec.h"

namespace P5Sim {

uint32_t StatusWord::flags() const {
  // Bits set in otherFlags stay set whatever the booleans say; fiscal and shiftOpen alone give
  // 0x02 | 0x04 = 6.
  uint32_t out = otherFlags;
  if (operatorRegistered) out |= StatusFlag::kOperatorRegistered;
  if (fiscal) out |= StatusFlag::kFiscal;
  if (shiftOpen) out |= StatusFlag::kShiftOpen;
  if (shiftExpired) out |= StatusFlag::kShiftExpired;
  if (fnNotFiscal) out |= StatusFlag::kFnNotFiscal;
  if (noFiscalStorage) out |= StatusFlag::kNoFiscalStorage;
  return out;
}

std::vector<Bytes> StatusWord::fields() const {
  std::vector<Bytes> out{bytesOf(std::to_string(fatal)), bytesOf(std::to_string(flags())),
                         bytesOf(std::to_string(documentType)), bytesOf(std::to_string(availableOperations))};
  if (extra) out.push_back(bytesOf(std::to_string(*extra)));
  return out;
}

}  // namespace P5Sim
