/*
 * Turns records into a flat byte stream and back, and cuts streams into pieces for sending. The
 * caller owns the buffer between calls, so a record split over frames is completed by appending
 * and taking again.
 */
#include "tools/p5sim/relay_records.h"

#include <algorithm>

namespace P5Sim {

Bytes encodeRelayRecords(const std::vector<RelayRecord>& records) {
  Bytes stream;
  for (const RelayRecord& record : records) {
    stream.push_back(record.command);
    stream.push_back(static_cast<uint8_t>(record.value.size() & 0xFF));
    stream.insert(stream.end(), record.value.begin(), record.value.end());
  }
  return stream;
}

std::vector<RelayRecord> takeRelayRecords(Bytes& stream) {
  std::vector<RelayRecord> records;
  size_t at = 0;
  // The first test protects the read of the length byte. 60 02 BB stays whole in the buffer, as it
  // has three of its four bytes.
  while (stream.size() - at >= 2 && stream.size() - at >= 2u + stream[at + 1]) {
    const size_t length = stream[at + 1];
    records.push_back({stream[at], Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                         stream.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
    at += 2 + length;
  }
  stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
  return records;
}

std::vector<Bytes> splitRelayStream(const Bytes& stream, const std::vector<size_t>& cuts) {
  std::vector<Bytes> pieces;
  size_t from = 0;
  for (size_t cut : cuts) {
    // A repeated or backward cut gives an empty piece and one past the end stops there, so n cuts
    // make n + 1 pieces.
    cut = std::clamp(cut, from, stream.size());
    pieces.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(from),
                        stream.begin() + static_cast<std::ptrdiff_t>(cut));
    from = cut;
  }
  pieces.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end());
  return pieces;
}

}  // namespace P5Sim
