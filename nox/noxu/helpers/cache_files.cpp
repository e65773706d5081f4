/*
 * Reads a file in pieces of 1 MiB through an OpenSSL digest and writes the result as hexadecimal
 * text, then does the same for the entries directly inside one folder. The folder listing calls
 * the single-file digest for its hashes and asks the file system for the sizes separately. The
 * descriptor and the digest context belong to local owners, so each return, early or not, releases
 * them.
 */
#include "nox/noxu/helpers/cache_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "nox/noxu/helpers/file_descriptor.h"

namespace Nox::Noxu::Helpers {

using Plix10::Services::newError;

namespace {

// EVP_MD_CTX is opaque and must go back through OpenSSL's own function, so unique_ptr needs this
// deleter instead of a plain delete.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

Plix10::Services::Result<std::string> calculateHash(const std::filesystem::path& path, int kind) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return newError("open " + path.string() + ": " + std::strerror(errno));
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), kind == kHashMd5 ? EVP_md5() : EVP_sha256(), nullptr) != 1)
    return newError("digest: cannot be set up");
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the call before it moved a byte, so repeating it loses nothing.
      if (errno == EINTR) continue;
      return newError("read " + path.string() + ": " + std::strerror(errno));
    }
    if (got == 0) break;
    EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<size_t>(got));
  }
  // Room for the largest digest; MD5 fills 16 bytes and SHA-256 fills 32, giving 32 or 64
  // characters.
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), value, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[value[i] >> 4];
    text += kHex[value[i] & 15];
  }
  return text;
}

Plix10::Services::Result<CacheFileList> GetCacheFileList(const std::filesystem::path& folder, int kind) {
  std::error_code failure;
  if (!std::filesystem::exists(folder, failure)) return CacheFileList{};
  std::filesystem::directory_iterator entries(folder, failure);
  if (failure) return newError("open " + folder.string() + ": " + failure.message());
  CacheFileList list;
  for (const auto& entry : entries) {
    // Links are followed here, so a link to a folder is skipped too.
    if (entry.is_directory(failure)) continue;
    auto hash = calculateHash(entry.path(), kind);
    if (!hash.ok()) return hash.error();
    const auto size = entry.file_size(failure);
    if (failure) return newError("stat " + entry.path().string() + ": " + failure.message());
    list[entry.path().filename().string()] = CacheFile{*hash, static_cast<int64_t>(size)};
  }
  return list;
}

}  // namespace Nox::Noxu::Helpers
