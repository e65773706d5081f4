// The register's universal counters: a configuration of four layers (tag,
// flags, mask), the state of the counters memory and the memory itself,
// behind "S1" (state), "S2"/"S3" (write and read the configuration), "S4"
// (the memory in pieces of the asked length) and "S5" (reset).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct RegisterState;

struct UniversalCounters {
  enum class PieceMode {
    Short,        // the piece past the end is short (empty at the very end)
    FormatError,  // a piece that starts at the end is refused with a format error
    AlwaysFull,   // a broken register: every piece is full, forever
  };

  // Twelve fields: tag (decimal), flags (decimal), mask (raw) per layer.
  // Layer 1: receipt types sale and sale return with an others slot; layer
  // 2: VAT rates 18/20, 10, 0 and none; both split the sums.
  std::vector<Bytes> configuration{
      bytesOf("1054"), bytesOf("5"), {0x03, 0x00, 0x00, 0x00}, bytesOf("1199"), bytesOf("1"), {0x33, 0x00, 0x00, 0x00},
      bytesOf("0"),    bytesOf("0"), {0x00, 0x00, 0x00, 0x00}, bytesOf("0"),    bytesOf("0"), {0x00, 0x00, 0x00, 0x00}};
  uint32_t version = 3;
  uint32_t availableMemory = 8192;
  uint32_t usedBySums = 96;        // 12 sum cells
  uint32_t usedByQuantities = 16;  // 4 quantity cells
  Bytes memory;
  PieceMode pieceMode = PieceMode::Short;
  int writes = 0;
  int resets = 0;

  UniversalCounters();
  // Sets the 8-byte sum cell (millionths) or the 4-byte quantity cell.
  void setSum(uint32_t cell, uint64_t millionths);
  void setQuantity(uint32_t cell, uint32_t count);
};

std::optional<Reply> answerUniversalCounters(RegisterState& state, const Command& command);

}  // namespace P5Sim
