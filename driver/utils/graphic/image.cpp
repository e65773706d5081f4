/*
 * Builds rows and log text for a picture from nothing but its size and single pixels, so another
 * implementation gets both without extra code, and ties creation to the concrete class.
 */
#include "driver/utils/graphic/image.h"

#include "driver/logging/logger.h"
#include "driver/utils/graphic/default_image.h"

namespace Plix10::Utils::Graphic {

ImageLine Image::getLine(int row) const {
  const unsigned columns = width();
  ImageLine line(columns);  // zero bytes
  if (row < 0 || static_cast<unsigned>(row) >= height()) return line;
  for (unsigned x = 0; x < columns; ++x)
    if (!pixel(x, static_cast<unsigned>(row)).isWhite()) line[x] = 1;
  return line;
}

void Image::log(const char* category) const {
  for (unsigned y = 0; y < height(); ++y) {
    std::wstring text(width(), L' ');
    for (unsigned x = 0; x < width(); ++x)
      if (!pixel(x, y).isWhite()) text[x] = L'*';
    Logger::instance().info(category, L"%ls", text.c_str());
  }
}

// The caller owns the result. A refused size still gives an object, with width 0.
Image* Image::create(unsigned width, unsigned height) { return new DefaultImage(width, height); }

Image* Image::create(const std::wstring& path) { return new DefaultImage(path); }

}  // namespace Plix10::Utils::Graphic
