// MD5 digests (receipt items are recognised as equal by the digest of their
// fields) and the little-endian word conversions that go with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Plix10::Utils {

// Writes the 16-byte MD5 digest of `length` bytes to `digest`.
void md5(const uint8_t* data, size_t length, uint8_t* digest);
// The MD5 digest as 32 upper-case hexadecimal digits.
std::string md5string(const uint8_t* data, size_t length);

// `value` as 4 bytes, least significant first.
void to_bytes(uint32_t value, uint8_t* out);
// The signed value of 4 bytes, least significant first, at any alignment.
int32_t to_int32(const uint8_t* bytes);

}  // namespace Plix10::Utils
