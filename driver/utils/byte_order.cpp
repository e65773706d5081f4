/*
 * Swaps integers between host and chosen byte order, and converts between integers, big-endian
 * bytes and packed BCD. The BCD byte functions chain the integer conversion with as_int or
 * as_bytes.
 */
#include "driver/utils/byte_order.h"

namespace Plix10::Utils::NumberUtils {
namespace {

const ByteOrder kHostOrder = HostBigEndian() ? BigEndian : LittleEndian;

}  // namespace

uint16_t fromHostOrder(uint16_t value, ByteOrder order) {
  if (order == kHostOrder) return value;
  // 0x1234 becomes 0x3412; the cast drops the bits that the promoted left shift leaves above 16.
  return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t fromHostOrder(uint32_t value, ByteOrder order) {
  if (order == kHostOrder) return value;
  return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
         ((value & 0xFF000000u) >> 24);
}

// The cast keeps the bit pattern, so negative values swap like any others.
uint32_t fromHostOrder(int32_t value, ByteOrder order) { return fromHostOrder(static_cast<uint32_t>(value), order); }

uint64_t as_int(const uint8_t* data, int size) {
  uint64_t value = 0;
  // With more than 8 bytes the leading ones shift out.
  for (int i = 0; i < size; ++i) value = (value << 8) | data[i];
  return value;
}

void as_bytes(uint8_t* buffer, int size, uint64_t value) {
  for (int i = 0; i < size; ++i) {
    const int shift = 8 * (size - 1 - i);
    // Shifting a 64-bit value by 64 or more is undefined, so in buffers over 8 bytes the leading
    // ones get zero directly.
    buffer[i] = shift < 64 ? static_cast<uint8_t>(value >> shift) : 0x00;
  }
}

uint64_t bcd_to_int(uint64_t bcd) {
  uint64_t value = 0;
  for (int nibble = 15; nibble >= 0; --nibble) {
    // Runs from the top nibble down: 0x1234 gives 1234, and 0x1A gives 1 * 10 + 10 = 20.
    value = value * 10 + ((bcd >> (4 * nibble)) & 0x0F);
  }
  return value;
}

uint64_t int_to_bcd(uint64_t value) {
  uint64_t bcd = 0;
  for (int nibble = 0; nibble < 16 && value != 0; ++nibble) {
    // The lowest digit goes into the lowest nibble: 1234 gives 0x1234.
    bcd |= (value % 10) << (4 * nibble);
    value /= 10;
  }
  return bcd;
}

// 1234 in 3 bytes is 00 12 34; a shorter buffer keeps the low digits.
void int_to_bcd_bytes(uint8_t* buffer, int size, uint64_t value) { as_bytes(buffer, size, int_to_bcd(value)); }

uint64_t bcd_bytes_to_int(const uint8_t* data, int size) { return bcd_to_int(as_int(data, size)); }

}  // namespace Plix10::Utils::NumberUtils
