/*
 * Checks the record codec alone, then the peer behind a simulated register. The peer test feeds
 * encoded frames into the register and reads back what it sends, so buffering, storing and
 * answering are tested together.
 */
#include "tools/p5sim/relay_records.h"

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tools/p5sim/relay_peer.h"

namespace P5Sim {
namespace {

using Plix10::Utils::TestBytes::hex;

// Makes one read of up to 4096 bytes; a result of zero or less becomes an empty buffer.
Bytes drain(Register& reg) {
  Bytes out(4096);
  const int n = reg.take(out.data(), static_cast<int>(out.size()), 200, true);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

TEST(RelayRecords, EncodeAndCutAgainHoweverTheStreamIsSplit) {
  // Covers an empty value and one of 255 bytes, the largest length that fits in the length byte.
  const std::vector<RelayRecord> records{{0x60, {0xBB, 0x01}}, {0x70, {'h', 'o'}}, {0x80, {}}, {0x93, Bytes(255, 7)}};
  const Bytes stream = encodeRelayRecords(records);
  EXPECT_EQ(hex(Bytes(stream.begin(), stream.begin() + 10)), "60 02 BB 01 70 02 68 6F 80 00");
  // Both ends are included, so one of the two pieces may be empty.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    Bytes pending;
    std::vector<RelayRecord> taken;
    for (const Bytes& piece : splitRelayStream(stream, {cut})) {
      pending.insert(pending.end(), piece.begin(), piece.end());
      for (RelayRecord& record : takeRelayRecords(pending)) taken.push_back(record);
    }
    EXPECT_EQ(taken, records) << "cut at " << cut;
    EXPECT_TRUE(pending.empty());
  }
}

// The driver's frames on channel 0xC4 are acknowledged as any frame, but
// only a version request gets an answer of its own.
TEST(RelayPeer, KeepsTheDriversRecordsAndAnswersOnlyTheVersionRequest) {
  Register reg;
  RelayPeer peer(reg, 3);
  const Bytes reset = encodeRelayRecords({{0x03, {}}, {0x01, {}}});
  // The stream 03 00 01 00 is cut into 03, 00 01 and 00, so neither record arrives in one frame.
  for (const Bytes& piece : splitRelayStream(reset, {1, 3})) {
    const Bytes frame = Register::encodeFrame(0x20, 1, kRelayChannel, 0x40, piece);
    reg.feed(frame.data(), frame.size());
  }
  EXPECT_EQ(peer.records(), (std::vector<RelayRecord>{{0x03, {}}, {0x01, {}}}));
  EXPECT_EQ(drain(reg), Register::encodeFrame(0x18, kRelayChannel, 1, 0x40, {0x40, 0x01, 0x03}));

  peer.setAnswersVersion(false);
  const Bytes request = Register::encodeFrame(0x21, 1, kRelayChannel, 0x40, {0x01, 0x00});
  reg.feed(request.data(), request.size());
  // Nothing was cleared, so the earlier request counts too; the silent peer still records the new
  // one.
  EXPECT_EQ(peer.count(0x01), 2u);
  EXPECT_TRUE(drain(reg).empty());
}

}  // namespace
}  // namespace P5Sim
