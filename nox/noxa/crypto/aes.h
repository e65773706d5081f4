// Sealing of the values the agent keeps encrypted in its storage. A sealed
// value is the 12-byte nonce, the AES-256-GCM ciphertext and the 16-byte
// tag, with no additional authenticated data; stored files of earlier
// versions hold exactly this form, so it never changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/platform/error.h"
#include "services/platform/random.h"

namespace Nox::Crypto {

inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// The 32 bytes of the SHA-256 digest of the key text.
std::string DeriveKey(std::string_view text);

// A key of another length than 32 bytes fails with
// "crypto/aes: invalid key size N"; a failing random source with its error.
Plix10::Services::Result<std::string> EncryptAES(
    std::string_view key, std::string_view plain,
    Plix10::Services::RandomSource& random = *Plix10::Services::systemRandom());

// "ciphertext too short" for less than a nonce; a wrong key or altered
// bytes fail with messageAuthenticationFailed().
Plix10::Services::Result<std::string> DecryptAES(std::string_view key, std::string_view sealed);

// "cipher: message authentication failed", one fixed object.
const Plix10::Services::Error& messageAuthenticationFailed();

}  // namespace Nox::Crypto
