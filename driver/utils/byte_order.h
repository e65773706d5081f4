// Integer encodings of the wire formats: multi-byte integers in a chosen
// byte order (fiscal-storage answers, TLV headers, the remote packet header
// and USB-CDC line settings are little-endian), big-endian integers of up to
// 8 bytes, packed BCD, and decimal amounts as unsigned 64-bit integers.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Plix10::Utils {

class Number;

namespace NumberUtils {

enum ByteOrder { LittleEndian = 1, BigEndian = 2 };

// Every host the driver runs on is little-endian.
constexpr bool HostBigEndian() { return false; }
constexpr ByteOrder hostByteOrder() { return HostBigEndian() ? BigEndian : LittleEndian; }

// Reads `size` bytes at `data` stored in `bufferOrder`. When the two orders
// match the bytes run least significant first, otherwise most significant
// first. Bytes beyond the width of T shift out; size 0 gives 0.
template <typename T>
T fromBuffByOrder(const uint8_t* data, int size, ByteOrder bufferOrder, ByteOrder hostOrder = hostByteOrder()) {
  static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>);
  uint64_t value = 0;
  const bool leastFirst = bufferOrder == hostOrder;
  for (int i = 0; i < size; ++i) {
    // Accumulate from the most significant byte down.
    const uint8_t byte = leastFirst ? data[size - 1 - i] : data[i];
    value = (value << 8) | byte;
  }
  return static_cast<T>(value);
}

// Writes `size` bytes of `value` in the order rule of fromBuffByOrder. Bytes
// above the width of T are 0x00, or 0xFF for a negative signed value.
template <typename T>
void toBuffByOrder(uint8_t* buffer, int size, T value, ByteOrder bufferOrder, ByteOrder hostOrder = hostByteOrder()) {
  static_assert(std::is_integral_v<T>);
  using Wide = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;
  const Wide wide = static_cast<Wide>(value);
  const uint8_t extension = wide < 0 ? 0xFF : 0x00;
  const bool leastFirst = bufferOrder == hostOrder;
  for (int i = 0; i < size; ++i) {
    // i counts from the least significant byte; >> on a negative value is
    // arithmetic, so the sign carries into the higher bytes.
    const uint8_t byte = i < 8 ? static_cast<uint8_t>(wide >> (8 * i)) : extension;
    buffer[leastFirst ? i : size - 1 - i] = byte;
  }
}

// `value` with its bytes arranged for `order`: unchanged when the host
// already uses that order, byte-swapped otherwise.
uint16_t fromHostOrder(uint16_t value, ByteOrder order);
uint32_t fromHostOrder(uint32_t value, ByteOrder order);
uint32_t fromHostOrder(int32_t value, ByteOrder order);

// Big-endian: first byte most significant. as_int gives 0 for size < 1.
uint64_t as_int(const uint8_t* data, int size);
void as_bytes(uint8_t* buffer, int size, uint64_t value);

// Packed BCD, 16 nibbles. Nibbles above 9 are not rejected: each counts
// with its own value.
uint64_t bcd_to_int(uint64_t bcd);
uint64_t int_to_bcd(uint64_t value);
void int_to_bcd_bytes(uint8_t* buffer, int size, uint64_t value);
uint64_t bcd_bytes_to_int(const uint8_t* data, int size);

// Decimal forms (defined beside the decimal number type).
Number bcd_bytes_to_number(const uint8_t* data, int size);
// The integer part of a non-negative number (the fraction is dropped); 0
// for a negative number, null, infinity or a value above 2^64 - 1.
uint64_t numberToUInt64(const Number& number);

}  // namespace NumberUtils
}  // namespace Plix10::Utils
