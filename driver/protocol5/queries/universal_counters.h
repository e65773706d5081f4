// Universal counters: the register splits receipt sums and receipt counts
// by up to four nested layers, each keyed by one fiscal attribute. These
// are the layer records and the arithmetic that finds one counter's cell in
// the counters memory the register hands out.
#pragma once

#include <array>
#include <cstdint>

#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// The kind a tag the driver does not know reads as.
constexpr uint16_t kUnknownUCLayer = 0xFFFF;

struct UCConfig {
  uint16_t kind = 0;
  uint32_t flags = 0;
  uint32_t mask = 0;
};
using UCConfigs = std::array<UCConfig, 4>;

struct UCState {
  uint32_t version = 0;
  uint32_t availableMemory = 0;
  uint32_t usedMemoryBySums = 0;
  uint32_t usedMemoryByQuantities = 0;
};

enum UCType { UCSum = 0, UCQuantity = 1 };

// State, configuration and counters memory read together; filled when the
// memory is not empty.
struct UniversalCountersData {
  UCState state;
  UCConfigs configs;
  Utils::CmdBuf counters;

  bool filled() const { return !counters.empty(); }
  void clear() { *this = UniversalCountersData(); }
};

// Device tag of a layer kind and back. A kind of 10 or more fails with
// error 237; a tag the table lacks gives -1.
int convertUCTagToLayer(int tag);
int convertUCLayerToTag(int kind);

// The index of a layer value within its kind (error 236 with the kind's
// text for a value it does not know).
uint32_t convertUCTagValueToIdx(int kind, uint32_t value);
// The slot of a layer value within layer `layer` (0 to 3), or error 236
// with the text of the reason.
uint32_t checkTagValue(const UCConfigs& configs, int layer, uint32_t value, UCType type);
// Set mask bits of the layer below position `count` (0 to 31 only).
uint32_t idxValue(int layer, uint32_t count, const UCConfigs& configs);

// The configuration from the fields of "S3": per layer the tag (decimal),
// the flags (decimal) and the mask (raw, least significant byte first).
// Fewer than twelve fields is a broken answer: error 242.
void parseUniversalCountersConfig(const Fields& answer, UCConfigs& configs);

// The cell of the counter with these four layer values (0: not given).
uint32_t universalCounterCell(const UCConfigs& configs, const std::array<uint32_t, 4>& values, UCType type);
// The counter's raw value at its offset; error 6 when the cell does not lie
// inside the data.
uint64_t readUniversalCounterCell(const UniversalCountersData& data, uint32_t cell, UCType type);

}  // namespace Plix10::FiscalPrinter::Quen
