/*
 * Checks key derivation, the sealed layout and the refusals of the AES functions. A scripted
 * random source makes the nonce predictable where the layout is examined. Refusals are compared by
 * text, and the authentication failure also by identity.
 */
#include "nox/noxa/crypto/aes.h"

#include <gtest/gtest.h>

namespace Nox::Crypto {
namespace {

using Plix10::Services::errorIs;
using Plix10::Services::errorText;

TEST(Aes, DerivedKeyIsTheSha256OfTheText) {
  const auto key = DeriveKey("abc");
  ASSERT_EQ(key.size(), 32u);
  // SHA-256("abc") begins ba 78 16 bf and ends f2 00 15 ad.
  EXPECT_EQ(static_cast<uint8_t>(key[0]), 0xba);
  EXPECT_EQ(static_cast<uint8_t>(key[3]), 0xbf);
  EXPECT_EQ(static_cast<uint8_t>(key[31]), 0xad);
}

// The quotes belong to the value, so it is 7 bytes long and the sealed form 35.
TEST(Aes, SealsWithTheScriptedNonceInFrontAndOpensAgain) {
  const auto key = DeriveKey("tilvarop");
  Plix10::Services::ScriptedRandom nonce(std::vector<uint8_t>(12, 7));
  auto sealed = EncryptAES(key, "\"value\"", nonce);
  ASSERT_TRUE(sealed.ok());
  ASSERT_EQ(sealed->size(), 12u + 7u + 16u);
  EXPECT_EQ(sealed->substr(0, 12), std::string(12, '\7'));
  auto opened = DecryptAES(key, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, "\"value\"");
}

TEST(Aes, RefusalsCarryTheirTexts) {
  const auto key = DeriveKey("tilvarop");
  auto sealed = *EncryptAES(key, "{}");

  auto altered = sealed;
  // "{}" seals to ciphertext at offsets 12 and 13, so this flips one bit of its last byte and
  // leaves nonce and tag intact.
  altered[13] ^= 1;
  struct Case {
    std::string key;
    std::string data;
    const char* error;
  };
  // 11 bytes is one short of a nonce. The 16-byte key is refused for its size before the data is
  // looked at.
  const Case kCases[] = {
      {key, std::string(11, 'x'), "ciphertext too short"},
      {key, altered, "cipher: message authentication failed"},
      {DeriveKey("other"), sealed, "cipher: message authentication failed"},
      {key.substr(0, 16), sealed, "crypto/aes: invalid key size 16"},
  };
  for (const auto& c : kCases) {
    auto opened = DecryptAES(c.key, c.data);
    ASSERT_FALSE(opened.ok()) << c.error;
    EXPECT_EQ(errorText(opened.error()), c.error);
  }
  EXPECT_TRUE(errorIs(DecryptAES(key, altered).error(), messageAuthenticationFailed()));

  // A source with no bytes to give cannot fill the nonce, and sealing must stop there.
  Plix10::Services::ScriptedRandom empty({});
  EXPECT_FALSE(EncryptAES(key, "{}", empty).ok());
}

}  // namespace
}  // namespace Nox::Crypto
