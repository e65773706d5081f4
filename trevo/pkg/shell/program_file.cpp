/*
 * Finds the running program's file and computes its SHA-256 as text. The file goes through the
 * digest in blocks of 64 KiB, so its size does not matter for memory.
 */
#include "trevo/pkg/shell/program_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include <openssl/evp.h>

namespace Trevo::Shell {

using Plix10::Services::newError;

Plix10::Services::Result<std::filesystem::path> programPath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return newError("readlink /proc/self/exe: " + error.message());
  return path;
}

Plix10::Services::Result<std::string> fileHash(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return newError("open " + path.string() + ": " + std::strerror(errno));
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    return newError("sha256: cannot start the digest");
  char buffer[64 * 1024];
  while (file) {
    file.read(buffer, sizeof buffer);
    // The last read usually falls short and sets the fail bit, yet gcount still tells how many
    // bytes came, and they belong in the digest.
    if (file.gcount() > 0) EVP_DigestUpdate(digest.get(), buffer, static_cast<size_t>(file.gcount()));
  }
  // Reaching the end also sets the fail bit, so only bad() marks a real read error.
  if (file.bad()) return newError("read " + path.string() + ": " + std::strerror(errno));
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &length);
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0x3f becomes "3f", and 32 bytes give 64 digits.
    text += digits[sum[i] >> 4];
    text += digits[sum[i] & 15];
  }
  return text;
}

Plix10::Services::Result<std::string> programHash() {
  auto path = programPath();
  if (!path) return path.error();
  return fileHash(*path);
}

}  // namespace Trevo::Shell
