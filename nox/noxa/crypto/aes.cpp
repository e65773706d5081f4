/*
 * Seals and opens values with AES-256-GCM through OpenSSL's EVP calls. Both directions check the
 * key size first and share one layout, so an offset changed in one must change in the other.
 * DeriveKey turns text of any length into a key that passes this check. OpenSSL failures while
 * sealing share one message, and those while opening are reported as a failed authentication.
 */
#include "nox/noxa/crypto/aes.h"

#include <vector>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace Nox::Crypto {
namespace {

using Plix10::Services::Error;
using Plix10::Services::newError;
using Plix10::Services::Result;

// Frees the context on each early return, so the long condition chains below need no cleanup of
// their own.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// An empty Error means the size is right; callers test it as a condition and return it unchanged
// otherwise.
Error keySizeError(std::string_view key) {
  if (key.size() == 32) return {};
  return newError("crypto/aes: invalid key size " + std::to_string(key.size()));
}

const uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace

std::string DeriveKey(std::string_view text) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(bytesOf(text), text.size(), reinterpret_cast<uint8_t*>(digest.data()));
  return digest;
}

// Kept as one static object so that callers can recognise this failure with errorIs instead of
// comparing text.
const Error& messageAuthenticationFailed() {
  static const Error error = newError("cipher: message authentication failed");
  return error;
}

Result<std::string> EncryptAES(std::string_view key, std::string_view plain, Plix10::Services::RandomSource& random) {
  if (auto error = keySizeError(key)) return error;
  // GCM ciphertext is as long as its plaintext, so the full size is known in advance: 7 bytes of
  // text give 12 + 7 + 16 = 35.
  std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<uint8_t*>(sealed.data());
  // The nonce goes straight to the front of the result, where the cipher setup reads it, so it
  // must be filled first. A nonce repeated under the same key breaks GCM.
  if (auto error = random.fill(std::span<uint8_t>(out, kNonceSize))) return error;
  CipherContext context(EVP_CIPHER_CTX_new());
  int written = 0;
  int finalWritten = 0;
  // The order matters: choose the cipher, set the nonce length, then give key and nonce. The tag
  // exists only after the final step.
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key), out) != 1 ||
      EVP_EncryptUpdate(context.get(), out + kNonceSize, &written, bytesOf(plain), static_cast<int>(plain.size())) !=
          1 ||
      EVP_EncryptFinal_ex(context.get(), out + kNonceSize + written, &finalWritten) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + plain.size()) != 1)
    return newError("cipher: sealing failed");
  return sealed;
}

Result<std::string> DecryptAES(std::string_view key, std::string_view sealed) {
  if (auto error = keySizeError(key)) return error;
  if (sealed.size() < kNonceSize) return newError("ciphertext too short");
  if (sealed.size() < kNonceSize + kTagSize) return messageAuthenticationFailed();
  const auto* in = bytesOf(sealed);
  // Cannot wrap below zero after the two size checks; exactly 28 bytes is a sealed empty text.
  const size_t cipherSize = sealed.size() - kNonceSize - kTagSize;
  std::string plain(cipherSize, '\0');
  auto* out = reinterpret_cast<uint8_t*>(plain.data());
  // The tag is only read by the final step, but OpenSSL takes a writable pointer.
  std::vector<uint8_t> tag(in + kNonceSize + cipherSize, in + sealed.size());
  CipherContext context(EVP_CIPHER_CTX_new());
  int written = 0;
  int finalWritten = 0;
  // Decrypted bytes land in plain before the tag is checked, so plain may be returned only once
  // the final step succeeds.
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key), in) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &written, in + kNonceSize, static_cast<int>(cipherSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
    return messageAuthenticationFailed();
  return plain;
}

}  // namespace Nox::Crypto
