/*
 * Seals and opens single values with AES-256-GCM under a key kept in a file of its own. Sealing
 * fetches the key through readKey, which makes one if the file is missing, and puts the nonce,
 * ciphertext and tag behind the prefix as base64. Opening undoes these steps but does not make a
 * key, since a new key could not open an old value. The key is not kept between calls; it is read
 * from the file whenever one is needed.
 */
#include "trevo/pkg/settings/value_protection.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include <openssl/evp.h>

#include "services/platform/random.h"

namespace Trevo::Settings {
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

constexpr size_t kKeySize = 32;
// 12 bytes is the nonce length that OpenSSL assumes for GCM, so neither direction has to set it.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

std::string base64(const std::string& bytes) {
  // EVP_EncodeBlock adds a zero byte after the text, hence the one extra place that the resize
  // takes off again: 31 bytes need a buffer of 45 and give 44 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock puts up with white space around the text, so foreign characters are refused
  // before it is called.
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return std::nullopt;
  std::string out(3 * text.size() / 4 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes. 44 characters that end in "==" decode to 33,
  // and taking off 2 leaves the real 31.
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

Result<std::string> readAll(int fd, const std::string& path) {
  std::string bytes;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return newError("read " + path + ": " + std::strerror(errno));
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // More than 32 bytes already rules the file out, so a large file is not read to its end.
    if (bytes.size() > kKeySize) break;
  }
  if (bytes.size() != kKeySize) return newError("the key file " + path + " does not hold a key");
  return bytes;
}

}  // namespace

std::filesystem::path ValueProtection::keyFileFor(const std::filesystem::path& settingsFile) {
  return settingsFile.parent_path() / "config.key";
}

Result<std::string> ValueProtection::readKey(bool create) const {
  const std::string path = keyFile_.string();
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    auto key = readAll(fd, path);
    ::close(fd);
    return key;
  }
  // Only a missing file leads on to making a key. Any other failure, such as a lack of permission,
  // may mean that a key is there.
  if (errno != ENOENT || !create) return newError("open " + path + ": " + std::strerror(errno));

  std::string key(kKeySize, '\0');
  if (auto error =
          Plix10::Services::systemRandom()->fill(std::span(reinterpret_cast<uint8_t*>(key.data()), key.size())))
    return error;
  // O_EXCL: of two services making the key at once, one writes it and the
  // other reads what that one wrote.
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // With create false the second call cannot come back here, so the recursion ends after one
    // step.
    if (errno == EEXIST) return readKey(false);
    return newError("open " + path + ": " + std::strerror(errno));
  }
  // A value sealed under a lost key cannot be opened again, so the key has to be on the disk
  // before it is used.
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // A partial key left behind would be found by every later call and refused for its size, so it
  // is removed and the next call can make a new one.
  if (!written) {
    ::unlink(path.c_str());
    return newError("write " + path + ": " + std::strerror(errno));
  }
  return key;
}

Result<std::string> ValueProtection::protect(std::string_view clear) const {
  // Returns before the key is fetched, so empty values alone do not create a key file.
  if (clear.empty()) return std::string();
  auto key = readKey(true);
  if (!key) return key.error();
  // GCM loses its protection if a nonce repeats under the same key, so each value gets a fresh
  // random one.
  std::string nonce(kNonceSize, '\0');
  if (auto error =
          Plix10::Services::systemRandom()->fill(std::span(reinterpret_cast<uint8_t*>(nonce.data()), nonce.size())))
    return error;

  Cipher cipher(EVP_CIPHER_CTX_new());
  std::string sealed = nonce;
  // Nonce, ciphertext and tag in one string. GCM ciphertext is as long as the clear text, so "abc"
  // takes 12 + 3 + 16 = 31 bytes, with the tag at offset 15.
  sealed.resize(kNonceSize + clear.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + kNonceSize;
  int written = 0, last = 0;
  // The tag can be fetched only after the final step, so the order of the calls is fixed. The
  // first failure skips the rest.
  const bool ok =
      cipher &&
      EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                         reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
      EVP_EncryptUpdate(cipher.get(), out, &written, reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) == 1 &&
      EVP_EncryptFinal_ex(cipher.get(), out + written, &last) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + clear.size()) == 1;
  if (!ok) return newError("the value could not be sealed");
  return std::string(kProtectedPrefix) + base64(sealed);
}

Result<std::string> ValueProtection::reveal(std::string_view stored) const {
  if (stored.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) return std::string(stored);
  const auto sealed = unbase64(stored.substr(kProtectedPrefix.size()));
  // 28 bytes are the least that hold a nonce and a tag. With fewer, the unsigned subtraction below
  // would wrap round to a huge length.
  if (!sealed || sealed->size() < kNonceSize + kTagSize) return newError("the protected value is damaged");
  auto key = readKey(false);
  if (!key) return key.error();

  const size_t length = sealed->size() - kNonceSize - kTagSize;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed->data());
  std::string clear(length, '\0');
  Cipher cipher(EVP_CIPHER_CTX_new());
  int written = 0, last = 0;
  std::array<unsigned char, kTagSize> tag{};
  std::memcpy(tag.data(), bytes + kNonceSize + length, kTagSize);
  // The update step writes clear bytes before they are proved genuine. The final step checks them
  // against the tag, which must be set by then, and the text is returned only if that succeeds.
  const bool ok =
      cipher &&
      EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                         bytes) == 1 &&
      EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(clear.data()), &written, bytes + kNonceSize,
                        static_cast<int>(length)) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(clear.data()) + written, &last) == 1;
  if (!ok) return newError("the protected value does not open with this machine's key");
  return clear;
}

}  // namespace Trevo::Settings
