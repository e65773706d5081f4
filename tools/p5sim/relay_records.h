// The register's view of the network relay's records on channel 0xC4:
// command byte, one length byte, value; records follow each other without
// separators, and a frame may carry several or part of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/p5sim/register.h"

namespace P5Sim {

constexpr int kRelayChannel = 0xC4;

struct RelayRecord {
  uint8_t command = 0;
  Bytes value;

  bool operator==(const RelayRecord&) const = default;
};

// The length byte keeps the value's low eight bits, as on the wire.
Bytes encodeRelayRecords(const std::vector<RelayRecord>& records);
// Cuts every whole record off the front of `stream`; a half record stays.
std::vector<RelayRecord> takeRelayRecords(Bytes& stream);
// Cuts `stream` at the given ascending offsets into frame payloads.
std::vector<Bytes> splitRelayStream(const Bytes& stream, const std::vector<size_t>& cuts);

}  // namespace P5Sim
