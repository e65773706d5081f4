/*
 * Creates and transforms two-colour rasters, in which each pixel is one byte holding a palette
 * index, stored row by row from the top. Dithering makes such a raster from RGB with a black and
 * white palette; the other operations return a new raster that carries the source's palette.
 * Cropping, growing and turning move indices without touching colours, while resampling blends
 * colours and has to choose an index again. That choice, and the background for newly exposed
 * paper, comes from indexFor.
 */
#include "driver/utils/graphic/raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Plix10::Utils::Graphic {

// The width is widened before multiplying so that the pixel count is computed in size_t.
BilevelRaster::BilevelRaster(uint32_t w, uint32_t h, const std::array<Pixel, 2>& colours, uint8_t fill)
    : width(w), height(h), palette(colours), index(size_t{w} * h, fill) {}

// Picks the entry that is as light or dark as the colour, whichever order the palette has: with
// white at 0 and a dark red at 1, a light colour gives 0. If both entries are equally light or
// dark, light maps to 1 and dark to 0.
uint8_t BilevelRaster::indexFor(const Pixel& colour) const {
  const bool light = colour.isWhite();
  if (palette[0].isWhite() != palette[1].isWhite()) return palette[1].isWhite() == light ? 1 : 0;
  return light ? 1 : 0;
}

BilevelRaster ditherFloydSteinberg(const RgbRaster& source) {
  BilevelRaster out(source.width, source.height, {Pixel::black, Pixel::white}, 1);
  const size_t w = source.width;
  // Error carried into the current and the next row, one guard cell each side.
  std::vector<int> current(w + 2, 0);
  // Errors are held in sixteenths and divided only when used, so the shares add up without being
  // rounded one by one.
  std::vector<int> next(w + 2, 0);
  for (uint32_t y = 0; y < source.height; ++y) {
    // After the swap this buffer still holds the errors of the row just finished, which must not
    // be counted again.
    std::fill(next.begin(), next.end(), 0);
    for (uint32_t x = 0; x < source.width; ++x) {
      const int level = static_cast<int>(source.at(x, y).gray()) + current[x + 1] / 16;
      const bool white = level > 127;
      out.setIndex(x, y, white ? 1 : 0);
      // A level of 100 prints black and leaves an error of 100; the right neighbour gets 700
      // sixteenths, which adds 43 to its level.
      const int error = level - (white ? 255 : 0);
      // Cell x + 1 belongs to pixel x, so this is the right neighbour, and the next row's cells
      // are below left, below and below right. The shares 7, 3, 5 and 1 make 16; those falling off
      // an edge land in the guard cells.
      current[x + 2] += error * 7;
      next[x] += error * 3;
      next[x + 1] += error * 5;
      next[x + 2] += error;
    }
    std::swap(current, next);
  }
  return out;
}

BilevelRaster resampleBilinear(const BilevelRaster& source, uint32_t width, uint32_t height) {
  BilevelRaster out(width, height, source.palette, 0);
  // With an empty source, size - 1 in the helper below would wrap around.
  if (source.width == 0 || source.height == 0) return out;
  const double scaleX = static_cast<double>(source.width) / width;
  const double scaleY = static_cast<double>(source.height) / height;
  auto axis = [](double pos, uint32_t size, uint32_t& lo, uint32_t& hi, double& frac) {
    // When enlarging, the outermost centres fall outside the source: going from 2 to 4 pixels, the
    // first lands at -0.25 and is moved to 0.
    pos = std::clamp(pos, 0.0, static_cast<double>(size - 1));
    lo = static_cast<uint32_t>(pos);
    hi = std::min(lo + 1, size - 1);
    frac = pos - lo;
  };
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t y0, y1;
    double fy;
    // Pixel centres are matched, not corners: halving 4 rows puts row 0 at 0.5, an even blend of
    // source rows 0 and 1.
    axis((y + 0.5) * scaleY - 0.5, source.height, y0, y1, fy);
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t x0, x1;
      double fx;
      axis((x + 0.5) * scaleX - 0.5, source.width, x0, x1, fx);
      const Pixel p00 = source.at(x0, y0), p10 = source.at(x1, y0);
      const Pixel p01 = source.at(x0, y1), p11 = source.at(x1, y1);
      auto mix = [&](uint8_t Pixel::*c) {
        const double top = p00.*c + (p10.*c - p00.*c) * fx;
        const double bottom = p01.*c + (p11.*c - p01.*c) * fx;
        return static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
      };
      // The blend is reduced to light or dark again: half black and half white rounds to 128,
      // which counts as light.
      out.setIndex(x, y, source.indexFor(Pixel(mix(&Pixel::red), mix(&Pixel::green), mix(&Pixel::blue))));
    }
  }
  return out;
}

// Positive angles turn counterclockwise. Quarter turns copy the pixels exactly, while other angles
// look up the nearest source pixel on a larger canvas. If that canvas would break the raster
// limit, the picture comes back unturned.
BilevelRaster rotate(const BilevelRaster& source, float degrees) {
  // No angle to turn by: the canvas size below would be a NaN cast to an integer.
  if (!std::isfinite(degrees)) return source;
  const uint32_t w = source.width, h = source.height;
  double turns = std::fmod(static_cast<double>(degrees), 360.0);
  // fmod keeps the sign, so -90 becomes 270 here.
  if (turns < 0) turns += 360.0;
  const double quarter = turns / 90.0;
  if (std::fabs(quarter - std::round(quarter)) < 1e-9) {
    // An angle just under 360 rounds to 4 quarters, which the remainder turns into 0.
    const int q = static_cast<int>(std::round(quarter)) % 4;
    if (q == 0) return source;
    // Odd quarter turns swap the sides. For q = 1 the source's top right corner ends up at the top
    // left.
    BilevelRaster out = (q == 2) ? BilevelRaster(w, h, source.palette, 0) : BilevelRaster(h, w, source.palette, 0);
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        uint8_t i = 0;
        if (q == 1)
          i = source.indexAt(w - 1 - y, x);
        else if (q == 2)
          i = source.indexAt(w - 1 - x, h - 1 - y);
        else
          i = source.indexAt(y, h - 1 - x);
        out.setIndex(x, y, i);
      }
    }
    return out;
  }

  const double theta = turns * std::numbers::pi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  // The small deduction keeps rounding noise in the sine and cosine from adding an empty column or
  // row.
  const double grownW = std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-6);
  const double grownH = std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-6);
  // A long strip turned askew needs a canvas of about its length squared.
  if (!fitsRasterLimit(static_cast<uint64_t>(grownW), static_cast<uint64_t>(grownH))) return source;
  const auto outW = static_cast<uint32_t>(grownW);
  const auto outH = static_cast<uint32_t>(grownH);
  // Corners that no source pixel reaches keep the light index.
  BilevelRaster out(outW, outH, source.palette, source.indexFor(Pixel::white));
  for (uint32_t y = 0; y < outH; ++y) {
    // Offsets run from the canvas centre to the pixel centre, so the picture turns about its
    // middle.
    const double dy = y + 0.5 - outH / 2.0;
    for (uint32_t x = 0; x < outW; ++x) {
      const double dx = x + 0.5 - outW / 2.0;
      // Map back into the source: the inverse of the rotation on paper, where y grows downwards.
      const double sx = std::floor(dx * c - dy * s + w / 2.0);
      // Rounding down, not towards zero, turns -0.3 into -1, so the range check rejects it instead
      // of smearing the edge pixels outwards.
      const double sy = std::floor(dx * s + dy * c + h / 2.0);
      if (sx >= 0 && sy >= 0 && sx < w && sy < h)
        out.setIndex(x, y, source.indexAt(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy)));
    }
  }
  return out;
}

// The rectangle must lie within the source: left + width and top + height may not exceed its
// sides, as the copy does not check them.
BilevelRaster cropTo(const BilevelRaster& source, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  BilevelRaster out(width, height, source.palette, 0);
  for (uint32_t y = 0; y < height; ++y) {
    // In a source 10 wide, with left 3 and top 2, output row 1 starts at index 3 * 10 + 3 = 33.
    const auto from = source.index.begin() + static_cast<std::ptrdiff_t>(size_t{top + y} * source.width + left);
    std::copy(from, from + width, out.index.begin() + static_cast<std::ptrdiff_t>(size_t{y} * width));
  }
  return out;
}

// Adds margins around the picture, filled with the index that indexFor gives for white, and copies
// each source row whole into its shifted place.
BilevelRaster expand(const BilevelRaster& source, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
  BilevelRaster out(source.width + left + right, source.height + top + bottom, source.palette,
                    source.indexFor(Pixel::white));
  for (uint32_t y = 0; y < source.height; ++y) {
    const auto from = source.index.begin() + static_cast<std::ptrdiff_t>(size_t{y} * source.width);
    std::copy(from, from + source.width,
              out.index.begin() + static_cast<std::ptrdiff_t>(size_t{top + y} * out.width + left));
  }
  return out;
}

}  // namespace Plix10::Utils::Graphic
