/*
 * Keeps the counters as one flat little-endian block of bytes, the sum cells first and the
 * quantity cells behind them. setSum and setQuantity write cells, "S4" hands out slices through
 * piece and "S5" zeroes the block. The configuration is only stored and returned; it does not
 * change how the cells are laid out.
 */
#include "tools/p5sim/universal_counters.h"

#include <algorithm>
#include <string>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

constexpr size_t kConfigurationFields = 12;

Bytes counterDecimal(uint64_t value) { return bytesOf(std::to_string(value)); }

// Grows the memory with zeroes when the cell lies past its end, so a test may set more cells than
// the default size holds.
void putLittleEndian(Bytes& memory, size_t offset, uint64_t value, size_t width) {
  if (memory.size() < offset + width) memory.resize(offset + width, 0);
  for (size_t i = 0; i < width; ++i) memory[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Reply piece(const UniversalCounters& counters, const Command& command) {
  const auto offsetField = command.number(0);
  const auto lengthField = command.number(1);
  if (!offsetField || !lengthField) return Reply::refused(ResultCode::kInvalidFormat);
  const size_t offset = static_cast<size_t>(*offsetField);
  const size_t length = static_cast<size_t>(*lengthField);
  // Decided before any look at the memory size, so a reader that waits for a short piece never
  // gets one.
  if (counters.pieceMode == UniversalCounters::PieceMode::AlwaysFull) return Reply::ok({Bytes(length, 0xEE)});
  if (offset >= counters.memory.size() && counters.pieceMode == UniversalCounters::PieceMode::FormatError) {
    return Reply::refused(ResultCode::kInvalidFormat);
  }
  // Both ends are clamped to the memory. With 112 bytes, offset 96 and length 32 give bytes 96 to
  // 111, a piece of 16; offset 112 gives an empty one.
  const size_t start = std::min(offset, counters.memory.size());
  const size_t end = std::min(start + length, counters.memory.size());
  return Reply::ok(
      {Bytes(counters.memory.begin() + static_cast<long>(start), counters.memory.begin() + static_cast<long>(end))});
}

}  // namespace

// The two sizes are declared before memory and so are already set here: 96 + 16 = 112 zero bytes.
UniversalCounters::UniversalCounters() : memory(usedBySums + usedByQuantities, 0) {}

void UniversalCounters::setSum(uint32_t cell, uint64_t millionths) {
  putLittleEndian(memory, 8u * cell, millionths, 8);
}

void UniversalCounters::setQuantity(uint32_t cell, uint32_t count) {
  // Quantity cell 1 starts at 96 + 4 * 1 = 100.
  putLittleEndian(memory, usedBySums + 4u * cell, count, 4);
}

std::optional<Reply> answerUniversalCounters(RegisterState& state, const Command& command) {
  UniversalCounters& counters = state.universalCounters;
  const std::string& code = command.code;
  if (code == "S1") {
    return Reply::ok({counterDecimal(counters.version), counterDecimal(counters.availableMemory),
                      counterDecimal(counters.usedBySums), counterDecimal(counters.usedByQuantities)});
  }
  if (code == "S2") {
    if (command.fields.size() != kConfigurationFields) return Reply::refused(ResultCode::kInvalidFormat);
    counters.configuration = command.fields;
    ++counters.writes;
    return Reply::ok();
  }
  if (code == "S3") return Reply::ok(counters.configuration);
  if (code == "S4") return piece(counters, command);
  if (code == "S5") {
    // Only the values are cleared; the size of the memory and the configuration stay.
    std::fill(counters.memory.begin(), counters.memory.end(), 0);
    ++counters.resets;
    return Reply::ok();
  }
  return std::nullopt;
}

}  // namespace P5Sim
