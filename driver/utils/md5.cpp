/*
 * Computes MD5 digests through OpenSSL's one-shot EVP call, renders them as hexadecimal text, and
 * packs and unpacks 32-bit words by shifting, so the byte order does not depend on the host.
 */
#include "driver/utils/md5.h"

#include <cstring>

#include <openssl/evp.h>

namespace Plix10::Utils {

void md5(const uint8_t* data, size_t length, uint8_t* digest) {
  // Gives EVP_Digest a valid address for empty input, so a null `data` with length 0 still yields
  // the digest of the empty message.
  static const uint8_t kNothing = 0;
  unsigned int size = 0;
  // EVP_Digest only fails when the library cannot allocate; the digest then
  // reads as zeros rather than as stale memory.
  if (EVP_Digest(length != 0 ? data : &kNothing, length, digest, &size, EVP_md5(), nullptr) != 1 || size != 16) {
    std::memset(digest, 0, 16);
  }
}

std::string md5string(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  uint8_t digest[16];
  md5(data, length, digest);
  std::string text;
  text.reserve(32);
  for (uint8_t b : digest) {
    // High half first: byte 0x90 becomes '9', then '0'.
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

void to_bytes(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

int32_t to_int32(const uint8_t* bytes) {
  const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

}  // namespace Plix10::Utils
