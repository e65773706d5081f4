/*
 * Checks how integers are laid out in byte buffers: generic reads and writes with a chosen buffer
 * order and host order, swaps from the host order, fixed big-endian forms and packed BCD. Sizes
 * smaller and larger than the value's type are covered, since both cutting and extending depend on
 * the order. The swap test and the generic calls that leave out the host order expect a
 * little-endian host.
 */
#include "driver/utils/byte_order.h"

#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::Utils::NumberUtils {
namespace {

using TestBytes::bytes;

TEST(ByteOrderTest, ReadsByTheBufferOrder) {
  const CmdBuf four = bytes("01 02 03 04");
  EXPECT_EQ(fromBuffByOrder<uint32_t>(four.constData(), 4, LittleEndian, LittleEndian), 0x04030201u);
  EXPECT_EQ(fromBuffByOrder<uint32_t>(four.constData(), 4, BigEndian, LittleEndian), 0x01020304u);
  // On a big-endian host the same buffer orders read the other way round.
  EXPECT_EQ(fromBuffByOrder<uint32_t>(four.constData(), 4, BigEndian, BigEndian), 0x04030201u);
  EXPECT_EQ(fromBuffByOrder<uint32_t>(four.constData(), 4, LittleEndian), 0x04030201u);

  const CmdBuf five = bytes("01 00 00 00 01");
  // The fifth byte is worth 2^32, so 0x01 + (0x01 << 32) gives 0x0100000001; the shift has to
  // happen in 64 bits.
  EXPECT_EQ(fromBuffByOrder<uint64_t>(five.constData(), 5, LittleEndian, LittleEndian), 0x0100000001ull);
  EXPECT_EQ(fromBuffByOrder<uint16_t>(four.constData(), 2, LittleEndian, LittleEndian), 0x0201u);
  EXPECT_EQ(fromBuffByOrder<uint16_t>(four.constData(), 0, LittleEndian, LittleEndian), 0u);
  // Bytes beyond the type's width shift out: only the low part remains.
  EXPECT_EQ(fromBuffByOrder<uint16_t>(four.constData(), 4, LittleEndian, LittleEndian), 0x0201u);
  // In big-endian order the last bytes are the low ones, so cutting to 16 bits keeps 03 04, not 01
  // 02.
  EXPECT_EQ(fromBuffByOrder<uint16_t>(four.constData(), 4, BigEndian, LittleEndian), 0x0304u);
  const CmdBuf nine = bytes("01 02 03 04 05 06 07 08 09");
  // The ninth byte would start at bit 64; it must drop out and leave the lower eight as they are.
  EXPECT_EQ(fromBuffByOrder<uint64_t>(nine.constData(), 9, LittleEndian, LittleEndian), 0x0807060504030201ull);
}

TEST(ByteOrderTest, WritesByTheBufferOrderWithZeroOrSignExtension) {
  struct Case {
    int32_t value;
    int size;
    ByteOrder order;
    const char* want;
  };
  // Extra bytes go on the high side, FF for a negative value and 00 otherwise: at the end in
  // little-endian, at the front in big-endian. 1209 is 0x04B9, hence B9 04.
  const Case kSigned[] = {
      {1209, 2, LittleEndian, "B9 04"},
      {-1, 6, LittleEndian, "FF FF FF FF FF FF"},
      {-2, 6, BigEndian, "FF FF FF FF FF FE"},
      {0x01020304, 4, BigEndian, "01 02 03 04"},
      {0x01020304, 6, LittleEndian, "04 03 02 01 00 00"},
      {-1, 10, LittleEndian, "FF FF FF FF FF FF FF FF FF FF"},
  };
  for (const auto& c : kSigned) {
    CmdBuf out(c.size);
    toBuffByOrder<int32_t>(out.data(), c.size, c.value, c.order, LittleEndian);
    EXPECT_BYTES(out, c.want) << c.value << " into " << c.size;
  }
  // These are the same 32 bits as int32_t -1, but the type is unsigned, so the two extra bytes are
  // 00 instead of FF.
  CmdBuf out(6);
  toBuffByOrder<uint32_t>(out.data(), 6, 0xFFFFFFFFu, LittleEndian, LittleEndian);
  EXPECT_BYTES(out, "FF FF FF FF 00 00");
  CmdBuf big(6);
  toBuffByOrder<uint32_t>(big.data(), 6, 0xA1B2C3D4u, BigEndian);
  EXPECT_BYTES(big, "00 00 A1 B2 C3 D4");
}

// A round trip cannot tell which order was used, because two matching mistakes cancel out; the
// literal bytes in the tests above settle that.
TEST(ByteOrderTest, WrittenValuesReadBack) {
  for (ByteOrder order : {LittleEndian, BigEndian}) {
    uint8_t buffer[4];
    toBuffByOrder<uint32_t>(buffer, 4, 0xDEADBEEFu, order, LittleEndian);
    EXPECT_EQ(fromBuffByOrder<uint32_t>(buffer, 4, order, LittleEndian), 0xDEADBEEFu) << order;
  }
}

TEST(ByteOrderTest, FromHostOrderSwapsOnlyForTheOtherOrder) {
  EXPECT_FALSE(HostBigEndian());
  EXPECT_EQ(fromHostOrder(uint16_t{0x1234}, BigEndian), 0x3412u);
  EXPECT_EQ(fromHostOrder(uint16_t{0x1234}, LittleEndian), 0x1234u);
  EXPECT_EQ(fromHostOrder(uint32_t{0xB65D9C62u}, LittleEndian), 0xB65D9C62u);
  EXPECT_EQ(fromHostOrder(uint32_t{0x11223344u}, BigEndian), 0x44332211u);
  // The expected value is the plain 32-bit pattern: -2 is 0xFFFFFFFE, which swapped is 0xFEFFFFFF.
  EXPECT_EQ(fromHostOrder(int32_t{-2}, BigEndian), 0xFEFFFFFFu);
  EXPECT_EQ(fromHostOrder(int32_t{-2}, LittleEndian), 0xFFFFFFFEu);
}

TEST(ByteOrderTest, BigEndianFixedForms) {
  const CmdBuf three = bytes("12 34 56");
  EXPECT_EQ(as_int(three.constData(), 3), 0x123456u);
  EXPECT_EQ(as_int(three.constData(), 0), 0u);
  EXPECT_EQ(as_int(three.constData(), -1), 0u);

  CmdBuf out(4);
  as_bytes(out.data(), 4, 0x123456);
  EXPECT_BYTES(out, "00 12 34 56");
  // A buffer too short for the value keeps its low bytes and loses the leading 12.
  CmdBuf cut(2);
  as_bytes(cut.data(), 2, 0x123456);
  EXPECT_BYTES(cut, "34 56");
  CmdBuf wide(10);
  // Ten bytes are wider than the 64-bit value, so no value bits exist for the first two and they
  // must come out as 00.
  as_bytes(wide.data(), 10, 0x0102030405060708ull);
  EXPECT_BYTES(wide, "00 00 01 02 03 04 05 06 07 08");
}

TEST(ByteOrderTest, PackedBcd) {
  EXPECT_EQ(int_to_bcd(1234), 0x1234u);
  EXPECT_EQ(int_to_bcd(0), 0u);
  // Sixteen digits at four bits each fill all 64 bits, the most a packed value can hold.
  EXPECT_EQ(int_to_bcd(9999999999999999ull), 0x9999999999999999ull);
  EXPECT_EQ(bcd_to_int(0x1234), 1234u);
  EXPECT_EQ(bcd_to_int(0x9999999999999999ull), 9999999999999999ull);
  // A nibble above 9 counts with its own value.
  EXPECT_EQ(bcd_to_int(0x1A), 20u);

  CmdBuf out(3);
  int_to_bcd_bytes(out.data(), 3, 1234);
  EXPECT_BYTES(out, "00 12 34");
  const CmdBuf stored = bytes("00 12 34");
  EXPECT_EQ(bcd_bytes_to_int(stored.constData(), 3), 1234u);
  // The byte form follows the same nibble rule as bcd_to_int: 1 * 10 + 10 = 20.
  const CmdBuf odd = bytes("1A");
  EXPECT_EQ(bcd_bytes_to_int(odd.constData(), 1), 20u);
}

}  // namespace
}  // namespace Plix10::Utils::NumberUtils
