#include "driver/utils/graphic/bmp_run_length.h"

#include <cstddef>

namespace Plix10::Utils::Graphic {

bool expandBmpRunLength(std::string_view data, uint32_t width, uint32_t height, int bitsPerPixel,
                        std::vector<uint8_t>& indices) {
  if (bitsPerPixel != 8 && bitsPerPixel != 4) return false;
  indices.assign(std::size_t{width} * height, 0);
  std::size_t at = 0;
  uint32_t x = 0, y = 0;
  auto next = [&](uint8_t& byte) {
    if (at >= data.size()) return false;
    byte = static_cast<uint8_t>(data[at++]);
    return true;
  };
  // The `n`-th pixel of a byte: RLE4 packs two, the high nibble first.
  auto pixelOf = [&](uint8_t byte, uint32_t n) -> uint8_t {
    if (bitsPerPixel == 8) return byte;
    return n % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
  };
  auto fits = [&](uint32_t count) { return y < height && count <= width - x; };

  for (;;) {
    uint8_t count = 0, value = 0;
    if (!next(count) || !next(value)) return false;
    if (count > 0) {
      if (!fits(count)) return false;
      for (uint32_t n = 0; n < count; ++n) indices[std::size_t{y} * width + x++] = pixelOf(value, n);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        if (y > height) return false;
        break;
      case 1:  // end of picture
        return true;
      case 2: {  // move right and up
        uint8_t dx = 0, dy = 0;
        if (!next(dx) || !next(dy)) return false;
        if (dx > width - x || dy > height - y) return false;
        x += dx;
        y += dy;
        // A move may land just past the last row only where nothing follows.
        if (y == height && x > 0) return false;
        break;
      }
      default: {  // absolute run of `value` pixels, padded to an even byte count
        const uint32_t pixels = value;
        if (!fits(pixels)) return false;
        const std::size_t bytes = bitsPerPixel == 8 ? pixels : (pixels + 1) / 2;
        if (bytes > data.size() - at) return false;
        for (uint32_t n = 0; n < pixels; ++n) {
          const auto byte = static_cast<uint8_t>(data[at + (bitsPerPixel == 8 ? n : n / 2)]);
          indices[std::size_t{y} * width + x++] = pixelOf(byte, n);
        }
        at += bytes + bytes % 2;
        if (at > data.size()) return false;
        break;
      }
    }
  }
}

}  // namespace Plix10::Utils::Graphic
