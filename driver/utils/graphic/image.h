// A picture as the printer sees it: rows of dots, read one row at a time.
#pragma once

#include <filesystem>
#include <string>

#include "driver/utils/graphic/image_line.h"
#include "driver/utils/graphic/pixel.h"

namespace Plix10::Utils::Graphic {

class Image {
 public:
  virtual ~Image() = default;

  // Writes the picture as a BMP file, whatever the name's extension. Throws
  // error 155 when there is no picture or the file cannot be written.
  virtual void save(const std::wstring& path) = 0;
  virtual void save(const std::filesystem::path& path) = 0;

  virtual void resize(unsigned width, unsigned height) = 0;
  virtual void rotate(float degrees) = 0;
  // Keeps the top-left part of at most width × height pixels.
  virtual void crop(unsigned width, unsigned height) = 0;
  // White margins on the four sides.
  virtual void expand(unsigned left, unsigned right, unsigned top, unsigned bottom) = 0;

  virtual unsigned width() const = 0;
  virtual unsigned height() const = 0;
  virtual void setPixel(unsigned x, unsigned y, const Pixel& pixel) = 0;
  virtual Pixel pixel(unsigned x, unsigned y) const = 0;
  // A deep copy, owned by the caller.
  virtual Image* copy() const = 0;

  // One byte per column: 1 for a dark pixel, 0 for a light one. A row outside
  // the picture gives `width()` zero bytes.
  virtual ImageLine getLine(int row) const;
  // One information line per row: " " for light, "*" for dark.
  virtual void log(const char* category) const;

  // A blank white picture; when it cannot be made, the object holds none.
  static Image* create(unsigned width, unsigned height);
  // Loads a BMP or PNG file (told apart by content) and brings it to two
  // colours. Any failure is error 155 with an empty description.
  static Image* create(const std::wstring& path);
};

}  // namespace Plix10::Utils::Graphic
