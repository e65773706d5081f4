/*
 * Holds a two-colour raster in an optional, and every method first deals with the case that it is
 * empty. Edits other than setPixel have a free function build a complete new raster and then
 * replace the old one, so size, palette and dots change together. The blank constructor, resize
 * and expand test the requested size before they allocate and leave things as they were when it is
 * too large. Only loading and saving report failure, through one shared error.
 */
#include "driver/utils/graphic/default_image.h"

#include <algorithm>
#include <new>

#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/graphic/picture_codecs.h"

namespace Plix10::Utils::Graphic {
namespace {

constexpr int kFileError = 155;  // LIBPLIX_ERROR_FILE_NOT_FOUND; shown with its default text

// Being noreturn, it lets callers read the raster straight after the check that calls it.
[[noreturn]] void fileError() { throw Exception(kFileError, L""); }

}  // namespace

DefaultImage::DefaultImage(unsigned width, unsigned height) {
  if (!fitsRasterLimit(width, height)) return;
  try {
    // Index 0 is black and 1 is white; the last argument fills the picture with white.
    raster_.emplace(width, height, std::array<Pixel, 2>{Pixel::black, Pixel::white}, 1);
  } catch (const std::bad_alloc&) {
    raster_.reset();
  } catch (const std::length_error&) {
    raster_.reset();
  }
}

DefaultImage::DefaultImage(const std::wstring& path) {
  DecodedPicture picture;
  bool loaded = false;
  try {
    loaded = decodePictureFile(Encodings::wstr_to_utf8(path), picture);
  } catch (const std::exception&) {
    // An exception while decoding ends in the same error as a plain refusal.
    loaded = false;
  }
  if (!loaded) fileError();
  // A two-colour file keeps its own palette and solid areas; other pictures are dithered.
  if (picture.bilevel)
    raster_ = std::move(picture.bilevelRaster);
  else
    raster_ = ditherFloydSteinberg(picture.rgbRaster);
}

void DefaultImage::save(const std::wstring& path) {
  if (!raster_) fileError();
  const std::string utf8 = Encodings::wstr_to_utf8(path);
  if (utf8.empty() || !writeBmpFile(utf8, *raster_)) fileError();
}

void DefaultImage::save(const std::filesystem::path& path) { save(path.wstring()); }

void DefaultImage::resize(unsigned width, unsigned height) {
  if (!raster_) return;
  // Tested before the size limit, so a zero side still replaces the picture.
  if (width == 0 || height == 0) {
    // A side scaled down to nothing: a picture without dots, which prints
    // and sends nothing.
    raster_ = BilevelRaster(width, height, raster_->palette, raster_->indexFor(Pixel::white));
    return;
  }
  if (!fitsRasterLimit(width, height)) return;
  raster_ = resampleBilinear(*raster_, width, height);
}

void DefaultImage::rotate(float degrees) {
  if (!raster_) return;
  raster_ = Graphic::rotate(*raster_, degrees);
}

void DefaultImage::crop(unsigned width, unsigned height) {
  if (!raster_) return;
  if (raster_->width <= width && raster_->height <= height) return;
  raster_ = cropTo(*raster_, 0, 0, std::min(width, raster_->width), std::min(height, raster_->height));
}

void DefaultImage::expand(unsigned left, unsigned right, unsigned top, unsigned bottom) {
  // The sums are made in 64 bits, because in 32 bits 10 + 4294967295 + 10 wraps to 19 and would
  // pass the limit.
  if (!raster_ || !fitsRasterLimit(uint64_t{raster_->width} + left + right, uint64_t{raster_->height} + top + bottom))
    return;
  raster_ = Graphic::expand(*raster_, left, right, top, bottom);
}

unsigned DefaultImage::width() const { return raster_ ? raster_->width : 0; }

unsigned DefaultImage::height() const { return raster_ ? raster_->height : 0; }

void DefaultImage::setPixel(unsigned x, unsigned y, const Pixel& pixel) {
  if (!raster_ || x >= raster_->width || y >= raster_->height) return;
  // The stored colour is a palette entry, which may differ from the one passed in.
  raster_->setIndex(x, y, raster_->indexFor(pixel));
}

Pixel DefaultImage::pixel(unsigned x, unsigned y) const {
  if (!raster_ || x >= raster_->width || y >= raster_->height) return Pixel::black;
  return raster_->at(x, y);
}

Image* DefaultImage::copy() const {
  auto* twin = new DefaultImage();
  twin->raster_ = raster_;
  return twin;
}

// The same rule as the base, read straight from the raster: a printer line
// is asked for every row of every picture.
ImageLine DefaultImage::getLine(int row) const {
  const unsigned columns = width();
  ImageLine line(columns);  // zero bytes
  if (row < 0 || static_cast<unsigned>(row) >= height()) return line;
  // Darkness is settled once per palette entry, which leaves a table lookup per dot.
  const bool dark[2] = {!raster_->palette[0].isWhite(), !raster_->palette[1].isWhite()};
  const uint8_t* indexes = raster_->index.data() + size_t{static_cast<unsigned>(row)} * columns;
  for (unsigned x = 0; x < columns; ++x) line[x] = dark[indexes[x]] ? 1 : 0;
  return line;
}

}  // namespace Plix10::Utils::Graphic
