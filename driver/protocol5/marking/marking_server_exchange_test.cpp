/*
 * Checks the bytes formPacket lays out, field by field, for a full serial with a body of 300 bytes
 * and for a short serial with an empty body.
 */
#include "driver/protocol5/marking/marking_server_exchange.h"

#include <gtest/gtest.h>

#include "driver/utils/hex_text.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

std::string hexOf(const Utils::CmdBuf& bytes, size_t from, size_t count) {
  std::string out;
  // Room for a space, two hex digits and the terminating zero.
  char byte[4];
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    std::snprintf(byte, sizeof(byte), i == from ? "%02X" : " %02X", bytes[static_cast<int>(i)]);
    out += byte;
  }
  return out;
}

TEST(MarkingServerPacketTest, HeaderNamesTheStorageAndTheBody) {
  // 300 needs both length bytes, so a swapped byte order would show.
  const Utils::CmdBuf body(std::vector<uint8_t>(300, 0x5A));
  const Utils::CmdBuf packet = formPacket(L"9999078900012345", body);
  ASSERT_EQ(packet.size(), 330u);
  EXPECT_EQ(hexOf(packet, 0, 8), "DD 80 CA A1 82 A2 00 01");
  EXPECT_EQ(packet.mid(8, 16).asCString(), "9999078900012345");
  // 2C 01 is 300 with the low byte first; 14 is the fixed 20.
  EXPECT_EQ(hexOf(packet, 24, 6), "2C 01 14 00 00 00");
  EXPECT_EQ(packet.mid(30, 300), body);

  // Ten digits get six zeros in front, and an empty body still yields a whole header.
  const Utils::CmdBuf shortSerial = formPacket(L"1234567890", Utils::CmdBuf());
  EXPECT_EQ(shortSerial.size(), 30u);
  EXPECT_EQ(shortSerial.mid(8, 16).asCString(), "0000001234567890");
  EXPECT_EQ(hexOf(shortSerial, 24, 2), "00 00");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
