/*
 * Checks the block parser, the load plan and the write data against hand-worked values. A helper
 * builds a valid block by default, and its arguments spoil one property at a time, so each refusal
 * has a single cause. The accepted cases sit right beside the refused ones, which pins the limits
 * to the byte.
 */
#include "driver/protocol5/startup/boot_loader_block.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Quen {
namespace {

void put32(std::vector<uint8_t>& block, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> block(uint32_t start, uint32_t length, size_t size = 112, uint32_t signature = 0x12345678,
                           uint32_t version = 1) {
  // Filled at 112 bytes or more and cut afterwards, so that put32 stays inside the vector even for
  // the 111-byte case.
  std::vector<uint8_t> bytes(size < 112 ? 112 : size, 0);
  put32(bytes, 0, signature);
  put32(bytes, 12, 5);
  put32(bytes, 20, 57);
  put32(bytes, 100, version);
  put32(bytes, 104, start);
  put32(bytes, 108, length);
  bytes.resize(size);
  return bytes;
}

TEST(BootLoaderBlockTest, ReadsTheIdentityAndTheArea) {
  // 140 bytes, more than the minimum: extra bytes after the known fields must not matter.
  const auto read = parseBootLoaderBlock(block(0x08010000, 65536, 140));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->projectId, 5u);
  EXPECT_EQ(read->deviceNumber, 57u);
  EXPECT_EQ(read->start, 0x08010000u);
  EXPECT_EQ(read->length, 65536u);
}

TEST(BootLoaderBlockTest, RefusesBlocksThatCannotBeTrusted) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"one byte short", block(0, 1000, 111)},
      {"another signature", block(0, 1000, 112, 0x87654321)},
      {"protocol version 2", block(0, 1000, 112, 0x12345678, 2)},
      {"area ending past 2^32", block(0xFFFFFF00, 0x200)},
  };
  for (const Case& c : cases) EXPECT_FALSE(parseBootLoaderBlock(c.bytes)) << c.what;
  // The area may end exactly at the top of the address space.
  EXPECT_TRUE(parseBootLoaderBlock(block(0xFFFFFF00, 0x100)));
}

TEST(BootLoaderBlockTest, PlansBlocksOf256BytesInsideTheArea) {
  const BootLoaderBlock area{5, 57, 0x1000, 65536};
  const auto writes = planBootLoad(area, 1000);
  ASSERT_TRUE(writes);
  ASSERT_EQ(writes->size(), 4u);
  const uint32_t addresses[] = {0x1000, 0x1100, 0x1200, 0x1300};
  // 1000 = 3 * 256 + 232, so the fourth write is the short one.
  const size_t sizes[] = {256, 256, 256, 232};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*writes)[i].address, addresses[i]);
    EXPECT_EQ((*writes)[i].size, sizes[i]);
    EXPECT_EQ((*writes)[i].offset, 256 * i);
  }
  // Exactly the area is fine; one byte more is refused, never cut.
  EXPECT_TRUE(planBootLoad({0, 0, 0x1000, 1000}, 1000));
  EXPECT_FALSE(planBootLoad({0, 0, 0x1000, 1000}, 1001));
  EXPECT_FALSE(planBootLoad({0, 0, 0x1000, 1000}, 2000));
  // An empty image gives a plan without writes, which is different from a refusal.
  EXPECT_TRUE(planBootLoad(area, 0)->empty());
}

TEST(BootLoaderBlockTest, BlockDataStartsWithTheLittleEndianAddress) {
  std::vector<uint8_t> image(300);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  // The second write of a 300-byte image: 300 - 256 leaves 44 bytes, and the 4 address bytes make
  // 48.
  const std::vector<uint8_t> data = bootWriteData({0x08010100, 256, 44}, image);
  ASSERT_EQ(data.size(), 48u);
  EXPECT_EQ((std::vector<uint8_t>(data.begin(), data.begin() + 4)), (std::vector<uint8_t>{0x00, 0x01, 0x01, 0x08}));
  EXPECT_EQ(data[4], 0);  // image byte 256
  // The last image byte, 299, was stored as 299 - 256 = 43.
  EXPECT_EQ(data[47], 43);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
