/*
 * Computes SHA-256 digests as lower-case hex, either of a file read in chunks or of a name and
 * version joined in memory. Both public functions hand sha256Of a reader, which pushes its bytes
 * through the feed callback it is given; an error from the reader abandons the digest.
 */
#include "nox/noxa/softstats/file_hash.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>

namespace Nox::SoftStats {

using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

constexpr size_t kReadChunk = 4096;

std::string hex(const unsigned char* bytes, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    // The high half of the byte goes first: 0xBA gives "b", then "a".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileCloser {
  // unique_ptr skips its deleter for a null pointer, so fclose is not called when fopen failed.
  void operator()(FILE* file) const { std::fclose(file); }
};

// Feeds the bytes of read() to SHA-256 until it gives none; false when
// read() fails.
template <class Read>
Result<std::string> sha256Of(Read read) {
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return newError("sha256: cannot start a digest");
  if (auto error = read([&](const void* data, size_t size) { EVP_DigestUpdate(context.get(), data, size); }))
    return error;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return newError("sha256: cannot finish a digest");
  // SHA-256 sets length to 32, which gives 64 digits; the rest of the buffer is unused.
  return hex(digest.data(), length);
}

}  // namespace

Result<std::string> CalculateFileHash(const std::string& path) {
  std::string cleaned = std::filesystem::path(path).lexically_normal().string();
  std::unique_ptr<FILE, FileCloser> file(std::fopen(cleaned.c_str(), "rb"));
  if (!file) return newError("open " + cleaned + ": " + std::strerror(errno));
  return sha256Of([&](auto feed) -> Plix10::Services::Error {
    std::array<char, kReadChunk> chunk{};
    for (;;) {
      size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
      if (got > 0) feed(chunk.data(), got);
      // A short read means end of file or an error, and ferror tells which. A file of exactly 4096
      // bytes needs a second read, which gets 0 bytes and ends the loop.
      if (got < chunk.size()) {
        if (std::ferror(file.get())) return newError("read " + cleaned + ": " + std::strerror(errno));
        return {};
      }
    }
  });
}

std::string generateSoftwareHash(std::string_view name, std::string_view version) {
  std::string joined;
  joined.reserve(name.size() + version.size());
  joined.append(name).append(version);
  auto digest = sha256Of([&](auto feed) -> Plix10::Services::Error {
    feed(joined.data(), joined.size());
    return {};
  });
  // An empty result means the digest could not be made; empty input still gives 64 digits.
  return digest.ok() ? *digest : std::string();
}

}  // namespace Nox::SoftStats
