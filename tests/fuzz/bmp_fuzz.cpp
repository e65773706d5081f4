// BMP pictures as callers hand them over for printing.
#include <cstdint>
#include <string>

#include "driver/utils/graphic/picture_codecs.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::Utils::Graphic;
  DecodedPicture picture;
  if (!decodeBmp(std::string(reinterpret_cast<const char*>(data), size), picture)) return 0;
  const uint32_t width = picture.bilevel ? picture.bilevelRaster.width : picture.rgbRaster.width;
  const uint32_t height = picture.bilevel ? picture.bilevelRaster.height : picture.rgbRaster.height;
  if (!fitsPictureFileLimit(width, height)) Plix10::Fuzz::fail("no picture beyond the file bound is read");
  if (picture.bilevel) {
    // A two-colour picture read is one the writer can write again.
    DecodedPicture again;
    if (!decodeBmp(encodeBmp(picture.bilevelRaster), again))
      Plix10::Fuzz::fail("a two-colour picture read can be written and read again");
  }
  return 0;
}
