// PNG pictures as callers hand them over for printing. The decoding itself
// happens in the system's libpng, which carries no coverage hooks, so the
// engine cannot learn its way past the checksum of each chunk: besides the
// input as it came, the target decodes it with the right checksum behind
// every whole chunk, so that a mutation of a header or of the pixel data
// reaches the decoder instead of being refused at its checksum.
#include <array>
#include <cstdint>
#include <string>

#include "driver/utils/graphic/picture_codecs.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint32_t pngChunkCrc(const uint8_t* bytes, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t bigEndian32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// After the 8-byte signature: length, type, data, checksum over type and data.
void fixChunkChecksums(std::string& bytes) {
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const size_t length = bigEndian32(bytes, at);
    if (length > bytes.size() - at - 12) return;
    const size_t crcAt = at + 8 + length;
    const uint32_t crc = pngChunkCrc(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 4, length + 4);
    for (size_t i = 0; i < 4; ++i) bytes[crcAt + i] = static_cast<char>(crc >> (24 - 8 * i));
    at = crcAt + 4;
  }
}

void decode(const std::string& bytes) {
  using namespace Plix10::Utils::Graphic;
  DecodedPicture picture;
  if (!decodePng(bytes, picture)) return;
  const uint32_t width = picture.bilevel ? picture.bilevelRaster.width : picture.rgbRaster.width;
  const uint32_t height = picture.bilevel ? picture.bilevelRaster.height : picture.rgbRaster.height;
  if (!fitsPictureFileLimit(width, height)) Plix10::Fuzz::fail("no picture beyond the file bound is read");
  // A two-colour picture holds an index of its palette for every pixel.
  if (picture.bilevel) {
    if (picture.bilevelRaster.index.size() != size_t{width} * height)
      Plix10::Fuzz::fail("a two-colour picture holds one index a pixel");
    for (uint8_t index : picture.bilevelRaster.index)
      if (index > 1) Plix10::Fuzz::fail("a two-colour picture's indices are 0 and 1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string asGiven(reinterpret_cast<const char*>(data), size);
  decode(asGiven);
  std::string checked = asGiven;
  fixChunkChecksums(checked);
  if (checked != asGiven) decode(checked);
  return 0;
}
