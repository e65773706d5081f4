// Reading picture files (BMP and PNG, told apart by their content) and
// writing two-colour pictures as BMP. Failures are reported as false, never
// thrown: the image layer turns them into the driver's file error.
#pragma once

#include <string>

#include "driver/utils/graphic/raster.h"

namespace Plix10::Utils::Graphic {

struct DecodedPicture {
  bool bilevel = false;  // a 1-bit BMP: `bilevel` holds it with its own palette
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
