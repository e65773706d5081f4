// Plain in-memory pictures and the few operations the driver applies to
// them before printing: dithering, resampling, rotation, crop and margins.
// Rows run top-down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/utils/graphic/pixel.h"

namespace Plix10::Utils::Graphic {

// Receipt pictures are a few thousand dots a side at most; larger sizes come
// from damaged files or wrong arguments and are refused rather than allocated.
inline constexpr uint64_t kMaxRasterPixels = uint64_t{1} << 26;

inline bool fitsRasterLimit(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxRasterPixels && height <= kMaxRasterPixels &&
         width * height <= kMaxRasterPixels;
}

// A full-colour picture, three bytes (red, green, blue) per pixel.
struct RgbRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;

  Pixel at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[3 * (std::size_t{y} * width + x)];
    return Pixel(p[0], p[1], p[2]);
  }
};

// A two-colour picture: one palette index (0 or 1) per pixel.
struct BilevelRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<Pixel, 2> palette{Pixel::black, Pixel::white};
  std::vector<uint8_t> index;

  BilevelRaster() = default;
  // A picture of the given size with every pixel set to `fill`.
  BilevelRaster(uint32_t w, uint32_t h, const std::array<Pixel, 2>& colours, uint8_t fill);

  uint8_t indexAt(uint32_t x, uint32_t y) const { return index[std::size_t{y} * width + x]; }
  void setIndex(uint32_t x, uint32_t y, uint8_t i) { index[std::size_t{y} * width + x] = i; }
  Pixel at(uint32_t x, uint32_t y) const { return palette[indexAt(x, y)]; }

  // The palette index that stands for a colour: the entry on the same side of
  // the white threshold. With the usual palette that is 1 for light, 0 for
  // dark; a loaded palette in the other order is honoured.
  uint8_t indexFor(const Pixel& colour) const;
};

// Floyd–Steinberg error diffusion of the gray levels to black (index 0) and
// white (index 1).
BilevelRaster ditherFloydSteinberg(const RgbRaster& source);

// Bilinear resampling; samples beyond the border repeat the edge pixels.
BilevelRaster resampleBilinear(const BilevelRaster& source, uint32_t width, uint32_t height);

// Rotation about the centre by `degrees`, counter-clockwise as seen on paper.
// The canvas grows to hold the whole rotated picture; uncovered corners are
// white. Quarter turns are exact. An angle that is not finite, or a canvas
// beyond the raster limit, leaves the picture as it is.
BilevelRaster rotate(const BilevelRaster& source, float degrees);

// The rectangle of `width` × `height` pixels at (left, top); the caller keeps
// it inside the picture.
BilevelRaster cropTo(const BilevelRaster& source, uint32_t left, uint32_t top, uint32_t width, uint32_t height);

// White margins around the picture.
BilevelRaster expand(const BilevelRaster& source, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);

}  // namespace Plix10::Utils::Graphic
