/*
 * Computes two CRCs a byte at a time from 256-entry tables built at compile time. The high byte of
 * the running CRC is combined with the input byte to pick a table entry, which is XORed into the
 * CRC after an 8-bit shift; no state outlives a call.
 */
#include "driver/utils/crc.h"

#include <array>

namespace Plix10::Utils {

namespace {

// Entry i is the CRC of the byte i shifted into the top of the register.
template <typename Word>
constexpr std::array<Word, 256> makeTable(Word polynomial) {
  constexpr int kTopShift = sizeof(Word) * 8 - 8;
  constexpr Word kTopBit = static_cast<Word>(Word{1} << (sizeof(Word) * 8 - 1));
  std::array<Word, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    Word crc = static_cast<Word>(static_cast<Word>(i) << kTopShift);
    for (int bit = 0; bit < 8; ++bit) {
      // For i = 1 the 16-bit word 0x0100 reaches 0x8000 after seven shifts; the eighth pushes that
      // bit out and leaves 0x1021.
      crc = static_cast<Word>((crc & kTopBit) ? (crc << 1) ^ polynomial : crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrc16Table = makeTable<uint16_t>(0x1021);
constexpr auto kCrc32Table = makeTable<uint32_t>(0x04C11DB7u);

static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[255] == 0x1EF0);
static_assert(kCrc32Table[1] == 0x04C11DB7u && kCrc32Table[255] == 0xB1F740B4u);

}  // namespace

uint16_t crc16_ccitt(const uint8_t* data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

uint32_t crc32(const uint8_t* data, int length, uint32_t crc) {
  for (int i = 0; i < length; ++i) {
    crc = (crc << 8) ^ kCrc32Table[((crc >> 24) ^ data[i]) & 0xFF];
  }
  return crc;
}

}  // namespace Plix10::Utils
