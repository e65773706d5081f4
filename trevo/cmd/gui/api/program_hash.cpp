/*
 * Finds the file of the running program through /proc and computes the SHA-256 of a file as
 * lower-case hex text. The two functions are independent; a caller may pass the path from the
 * first to the second.
 */
#include "trevo/cmd/gui/api/program_hash.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace Trevo::Gui {
using Plix10::Services::newError;

// The kernel keeps /proc/self/exe as a link to the executable; a failed read gives an empty path,
// not an exception.
std::filesystem::path programPath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

Plix10::Services::Result<std::string> fileHash(const std::filesystem::path& file)
{
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!in)
        return newError("open " + file.string() + ": no such file or directory");
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return newError("sha256: cannot start the digest");
    // Reading in blocks of 64 KiB keeps memory use constant whatever the size of the file.
    unsigned char buffer[64 * 1024];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        EVP_DigestUpdate(digest.get(), buffer, read);
    // fread returns 0 both at the end and on an error, so only ferror tells a complete file from a
    // broken read.
    if (std::ferror(in.get()))
        return newError("read " + file.string() + ": input/output error");
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), sum, &length);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // High half of the byte first: 0x3a becomes "3a", so 32 bytes give 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[sum[i] >> 4];
        hex += digits[sum[i] & 15];
    }
    return hex;
}

}  // namespace Trevo::Gui
