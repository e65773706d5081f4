// Reading picture files (BMP and PNG, told apart by their content) and
// writing two-colour pictures as BMP. Failures are reported as false, never
// thrown: the image layer turns them into the driver's file error.
#pragma once

#include <cstdint>
#include <string>

#include "driver/utils/graphic/raster.h"

namespace Plix10::Utils::Graphic {

// The most dots a picture file may declare. The largest use of a picture is
// the register's picture memory of 262144 dots (a printed row holds a few
// hundred), and a caller may scale a picture down to an eighth a side
// first: 64 × 262144 = 16777216 dots (4096 × 4096) is as much as any use
// can take. A larger header is refused before anything is allocated for
// it, whatever its (possibly tiny, run-length or deflated) data holds.
inline constexpr uint64_t kMaxPictureFileDots = uint64_t{1} << 24;

inline bool fitsPictureFileLimit(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureFileDots && height <= kMaxPictureFileDots &&
         width * height <= kMaxPictureFileDots;
}

struct DecodedPicture {
  bool bilevel = false;  // a 1-bit BMP or PNG: `bilevelRaster` holds it with its own palette
  BilevelRaster bilevelRaster;
  RgbRaster rgbRaster;  // every other picture
};

// `path` is UTF-8.
bool decodePictureFile(const std::string& path, DecodedPicture& out);
bool decodeBmp(const std::string& bytes, DecodedPicture& out);
bool decodePng(const std::string& bytes, DecodedPicture& out);

// A 1-bit BMP with the picture's two-entry palette.
std::string encodeBmp(const BilevelRaster& raster);
bool writeBmpFile(const std::string& path, const BilevelRaster& raster);

}  // namespace Plix10::Utils::Graphic
