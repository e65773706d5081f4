/*
 * Checks the encoding byte by byte and the decoding of whole sequences, including input that ends
 * inside a value or a header. The expected bytes have the low byte first, so they match on a
 * little-endian host.
 */
#include "driver/frame/param_tlv.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Utils::CmdBuf;

using Utils::TestBytes::hex;

CmdBuf bufferOf(std::vector<uint8_t> values) { return CmdBuf(values); }

TEST(ParamTLV, EncodesLittleEndianHeaderAndValue) {
  EXPECT_EQ(hex(ParamTLV(0x0102, bufferOf({0x0A, 0x0B})).encode()), "02 01 02 00 0A 0B");
  EXPECT_EQ(hex(ParamTLV(0x0102, CmdBuf()).encode()), "02 01 00 00");
  EXPECT_EQ(hex(ParamTLV(0xFFFF, bufferOf({0x00})).encode()), "FF FF 01 00 00");
}

TEST(ParamTLV, LengthIsTakenModulo65536) {
  // The value has 65539 bytes and 65539 & 0xFFFF is 3, so the length field says 3 while the whole
  // value still follows it.
  const CmdBuf encoded = ParamTLV(7, CmdBuf(65536 + 3)).encode();
  EXPECT_EQ(hex(encoded.left(4)), "07 00 03 00");
  EXPECT_EQ(encoded.size(), 4u + 65536u + 3u);
}

TEST(ParamTLV, DecodesSequences) {
  EXPECT_TRUE(ParamTLV::decode(CmdBuf()).empty());

  // The records start at offsets 0, 6 and 10. The empty one in the middle shows that a bare header
  // still moves the decoder on.
  const CmdBuf sequence = ParamTLV(0x0102, bufferOf({0x0A, 0x0B})).encode() + ParamTLV(0x0304, CmdBuf()).encode() +
                          ParamTLV(5, bufferOf({1, 2, 3})).encode();
  const std::vector<ParamTLV> records = ParamTLV::decode(sequence);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].tag(), 0x0102);
  EXPECT_EQ(hex(records[0].value()), "0A 0B");
  EXPECT_EQ(records[1].tag(), 0x0304);
  EXPECT_TRUE(records[1].value().empty());
  EXPECT_EQ(records[2].tag(), 5);
  EXPECT_EQ(hex(records[2].value()), "01 02 03");
}

TEST(ParamTLV, ALengthPastTheEndTakesWhatIsThere) {
  // The header declares 10 value bytes and 3 follow. The offset then becomes 14, past the 7 bytes
  // of input, and decoding ends with one record.
  const std::vector<ParamTLV> records = ParamTLV::decode(bufferOf({0x09, 0x00, 0x0A, 0x00, 0x01, 0x02, 0x03}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag(), 9);
  EXPECT_EQ(hex(records[0].value()), "01 02 03");

  const std::vector<ParamTLV> bare = ParamTLV::decode(bufferOf({0x09, 0x00, 0x0A, 0x00}));
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_TRUE(bare[0].value().empty());
}

TEST(ParamTLV, AHeaderCutShortIsError6) {
  EXPECT_EQ(ParamTLV::decode(bufferOf({0x02, 0x01, 0x02, 0x00, 0x0A, 0x0B})).size(), 1u);
  // The first input breaks off in its second header, and the good record before it is lost with
  // the exception. The others end inside the tag and inside the length.
  for (const CmdBuf& cut :
       {bufferOf({0x02, 0x01, 0x02, 0x00, 0x0A, 0x0B, 0x05, 0x00}), bufferOf({0x01}), bufferOf({0x01, 0x00, 0x00})}) {
    try {
      ParamTLV::decode(cut);
      ADD_FAILURE() << hex(cut);
    } catch (const Utils::Exception& error) {
      EXPECT_EQ(error.code(), 6) << hex(cut);
    }
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
