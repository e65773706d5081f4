// Picture files of any declared size that take a few kilobytes: a run-length
// BMP whose data only moves past every row, and a two-colour PNG whose
// deflated rows are all zero. What a hostile caller hands over to make the
// driver allocate a picture far beyond any use of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace Plix10::Utils::Graphic::Testing {

// RLE8 over a white-and-black palette: every pixel keeps index 0 (white).
inline std::string blankRunLengthBmp(uint32_t width, uint32_t height) {
  std::string data;
  for (uint32_t y = 0; y < height;) {
    const uint32_t up = height - y < 255 ? height - y : 255;
    data += std::string{'\0', '\x02', '\0', static_cast<char>(up)};
    y += up;
  }
  data += std::string("\0\x01", 2);
  const uint32_t offset = 14 + 40 + 8;
  std::string out;
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "BM";
  le(offset + static_cast<uint32_t>(data.size()), 4), le(0, 4), le(offset, 4);
  le(40, 4), le(width, 4), le(height, 4), le(1, 2), le(8, 2), le(1, 4);
  le(static_cast<uint32_t>(data.size()), 4), le(0, 4), le(0, 4), le(2, 4), le(0, 4);
  le(0xFFFFFF, 4), le(0, 4);
  return out + data;
}

// One bit a pixel gray, every row zero.
inline std::string blankBilevelPng(uint32_t width, uint32_t height) {
  auto be = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& body) {
    be(out, static_cast<uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    be(out,
       static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
  };
  std::string header;
  be(header, width);
  be(header, height);
  header += std::string{'\x01', '\0', '\0', '\0', '\0'};  // depth 1, gray, deflate, no filter, no interlace
  const std::vector<Bytef> rows(size_t{height} * (1 + (size_t{width} + 7) / 8), 0);
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", std::string(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize)));
  chunk(out, "IEND", "");
  return out;
}

}  // namespace Plix10::Utils::Graphic::Testing
