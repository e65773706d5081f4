/*
 * Decoding decrypts the file and then inflates it; encoding compresses, fills up to a whole block
 * with zeros and encrypts. One cipher routine serves both directions. The fill needs no length
 * field, because inflating stops at the end of the zlib stream and ignores what follows.
 */
#include "driver/protocol5/startup/firmware_image_codec.h"

#include <memory>

#include <openssl/evp.h>
#include <zlib.h>

#include "driver/logging/logger.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr size_t kCipherBlock = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool runCipher(bool encrypt, const std::vector<uint8_t>& in, const UpdaterKey& key, std::vector<uint8_t>& out) {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) return false;
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data(), encrypt ? 1 : 0) !=
      1) {
    return false;
  }
  // With padding off the output is as long as the input, and an input that is no multiple of 16
  // makes the final call fail.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  // One block more than the input, as the cipher call may need it; the true length is set at the
  // end.
  out.resize(in.size() + kCipherBlock);
  int written = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(context.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1) {
    return false;
  }
  int last = 0;
  if (EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1) return false;
  out.resize(static_cast<size_t>(written + last));
  return true;
}

void dataError() { Logger::instance().error(kUpdaterTag, L"Z_DATA_ERROR error"); }

// One zlib stream; bytes after its end are ignored. The output grows by
// doubling, never beyond the cap.
bool inflateImage(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t cap) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    Logger::instance().error(kUpdaterTag, L"Z_MEM_ERROR error");
    return false;
  }
  // Set up only after inflateInit succeeded, so each later return releases the stream's state.
  std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  // At least one byte, since doubling a size of 0 would never give any room.
  out.resize(std::max<size_t>(std::min(in.size(), cap), 1));
  for (;;) {
    // Worked out anew on each pass, because a resize may have moved the buffer; total_out is the
    // count of bytes already written.
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      out.resize(stream.total_out);
      return true;
    }
    if (result == Z_OK || (result == Z_BUF_ERROR && stream.avail_out == 0)) {
      // Room is left, so the next call goes on. If the input has run out, that call makes no
      // progress and ends in the error branch below.
      if (stream.avail_out != 0) continue;
      if (out.size() >= cap) {
        Logger::instance().error(kUpdaterTag, L"Образ ПО больше %zu байт, не распаковывается", cap);
        return false;
      }
      // With 30 input bytes and a cap of 100 the sizes run 30, 60, 100.
      out.resize(std::min(out.size() * 2, cap));
      continue;
    }
    if (result == Z_MEM_ERROR) {
      Logger::instance().error(kUpdaterTag, L"Z_MEM_ERROR error");
    } else if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_BUF_ERROR) {
      // Z_BUF_ERROR with room left: the input ended inside the stream.
      dataError();
    } else {
      Logger::instance().error(kUpdaterTag, L"Unknown unpack error (%d)", result);
    }
    return false;
  }
}

}  // namespace

bool decodeFirmwareImage(const std::vector<uint8_t>& file, const UpdaterKey& key, std::vector<uint8_t>& image,
                         size_t maxImageBytes) {
  image.clear();
  std::vector<uint8_t> plain;
  if (file.empty() || file.size() % kCipherBlock != 0 || !runCipher(false, file, key, plain)) {
    dataError();
    return false;
  }
  if (!inflateImage(plain, image, maxImageBytes)) {
    // Drops the part unpacked before the failure, so the caller never sees a partial image.
    image.clear();
    return false;
  }
  return true;
}

std::vector<uint8_t> encodeFirmwareImage(const std::vector<uint8_t>& image, const UpdaterKey& key) {
  uLongf size = compressBound(static_cast<uLong>(image.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, image.data(), static_cast<uLong>(image.size()));
  packed.resize(size);
  // Rounds up to whole blocks: 33 bytes become 48, while 32 stay 32.
  packed.resize((packed.size() + kCipherBlock - 1) / kCipherBlock * kCipherBlock, 0);
  std::vector<uint8_t> sealed;
  runCipher(true, packed, key, sealed);
  return sealed;
}

}  // namespace Plix10::FiscalPrinter::Quen
