// PNG pictures as callers hand them over for printing.
#include <cstdint>
#include <string>

#include "driver/utils/graphic/picture_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Plix10::Utils::Graphic::DecodedPicture picture;
  Plix10::Utils::Graphic::decodePng(std::string(reinterpret_cast<const char*>(data), size), picture);
  return 0;
}
