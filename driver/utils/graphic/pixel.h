// One picture element as the printer sees it: a colour that is either light
// enough to leave the paper white or dark enough to burn a dot.
#pragma once

#include <cstdint>

namespace Plix10::Utils::Graphic {

struct Pixel {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  constexpr Pixel() = default;
  constexpr Pixel(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}
  // 0xRRGGBB in the three low bytes; the high byte is ignored.
  constexpr explicit Pixel(uint32_t rgb)
      : red(static_cast<uint8_t>(rgb >> 16)), green(static_cast<uint8_t>(rgb >> 8)), blue(static_cast<uint8_t>(rgb)) {}

  // Luminance in whole steps. Computed in integers: in floating point the
  // weights do not sum to exactly 1, so a mid-gray 128 came out as 127.999…
  // and printed as a dot.
  constexpr unsigned gray() const { return (299u * red + 587u * green + 114u * blue) / 1000u; }
  constexpr bool isWhite() const { return gray() > 127; }
  constexpr uint32_t color() const { return (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue; }

  friend constexpr bool operator==(const Pixel&, const Pixel&) = default;

  static const Pixel white;
  static const Pixel black;
};

inline constexpr Pixel Pixel::white{255, 255, 255};
inline constexpr Pixel Pixel::black{0, 0, 0};

}  // namespace Plix10::Utils::Graphic
