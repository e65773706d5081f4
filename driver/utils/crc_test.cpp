/*
 * Tests the two table-driven CRCs against known check values, on empty input, on split input and
 * against a bit-by-bit division that shares no code with them. The last test runs both widths
 * through that one reference function.
 */
#include "driver/utils/crc.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::Utils {
namespace {

const uint8_t* bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// Bit-by-bit reference: the same polynomial division without a table.
uint32_t bitwiseCrc(const std::string& data, uint32_t polynomial, int width, uint32_t crc) {
  const uint32_t top = 1u << (width - 1);
  // Shifting 1u by 32 is undefined, so the full width has its own mask; width 16 gives 0xFFFF,
  // which drops the bits shifted past the register.
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  for (unsigned char byte : data) {
    crc ^= static_cast<uint32_t>(byte) << (width - 8);
    for (int bit = 0; bit < 8; ++bit) crc = ((crc & top) ? (crc << 1) ^ polynomial : crc << 1) & mask;
  }
  return crc;
}

TEST(CrcTest, KnownVectors) {
  EXPECT_EQ(crc16_ccitt(bytes("123456789"), 9, 0), 0x31C3);           // CRC-16/XMODEM
  EXPECT_EQ(crc16_ccitt(bytes("123456789"), 9, 0xFFFF), 0x29B1);      // CRC-16/CCITT-FALSE
  EXPECT_EQ(crc32(bytes("123456789"), 9, 0xFFFFFFFFu), 0x0376E6E7u);  // CRC-32/MPEG-2
  EXPECT_EQ(crc32(bytes("123456789"), 9, 0), 0x89A1897Fu);            // CRC-32/BZIP2 before its XOR
}

TEST(CrcTest, NoBytesGiveTheInitialValue) {
  EXPECT_EQ(crc16_ccitt(nullptr, 0, 0x1234), 0x1234);
  EXPECT_EQ(crc32(nullptr, 0, 0xDEADBEEFu), 0xDEADBEEFu);
  EXPECT_EQ(crc32(bytes("abc"), -1, 0xDEADBEEFu), 0xDEADBEEFu);
}

TEST(CrcTest, ContinuesARunningCrc) {
  const char* text = "Кассовый чек 0123456789";
  const size_t n = std::strlen(text);
  // Cuts at 0 and n leave one part empty, so an empty call at either end must pass the CRC
  // through.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, n}) {
    EXPECT_EQ(crc16_ccitt(bytes(text) + cut, n - cut, crc16_ccitt(bytes(text), cut, 0)),
              crc16_ccitt(bytes(text), n, 0));
    EXPECT_EQ(crc32(bytes(text) + cut, static_cast<int>(n - cut), crc32(bytes(text), static_cast<int>(cut), ~0u)),
              crc32(bytes(text), static_cast<int>(n), ~0u));
  }
}

TEST(CrcTest, EveryByteValueMatchesTheBitwiseDivision) {
  // Covers every table entry, with a non-zero register in front of it.
  for (int b = 0; b < 256; ++b) {
    // Built from a character list, the string holds two bytes even when b is 0; a C string would
    // end there.
    const std::string data = {'\x5A', static_cast<char>(b)};
    EXPECT_EQ(crc16_ccitt(bytes(data.c_str()), 2, 0xFFFF), bitwiseCrc(data, 0x1021, 16, 0xFFFF)) << b;
    EXPECT_EQ(crc32(bytes(data.c_str()), 2, ~0u), bitwiseCrc(data, 0x04C11DB7u, 32, ~0u)) << b;
  }
}

}  // namespace
}  // namespace Plix10::Utils
