/*
 * Builds images from a caller's buffer or by repetition, scales them, and cuts their rows into
 * packed chunks handed to a callback. Images made here pass through blankPicture and its dot
 * limit, and rows going out pass through packPictureLine. The functions share no state and report
 * refusals as exceptions. alignedOffset checks nothing itself, so checkPlacement and
 * checkAlignment belong before it.
 */
#include "driver/protocol5/settings/picture_lines.h"

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"
#include "driver/utils/number.h"

namespace Plix10::FiscalPrinter::Quen {

using Utils::Graphic::Image;
using Utils::Graphic::Pixel;

namespace {

[[noreturn]] void tooBig() { throw Utils::Exception(LIBPLIX_ERROR_PICTURE_TOO_BIG, L""); }

ImagePtr blankPicture(uint64_t width, uint64_t height) {
  // The product cannot wrap: the buffer path takes its rows from buffer size divided by width, and
  // repeatPicture divides before it multiplies.
  if (width * height > kMaxPictureDots) tooBig();
  ImagePtr picture(Image::create(static_cast<unsigned>(width), static_cast<unsigned>(height)));
  // A null image, or a zero width where dots were asked for, counts as a failed creation; a
  // request for zero dots passes.
  if (!picture || (width * height > 0 && picture->width() == 0)) tooBig();
  return picture;
}

}  // namespace

Utils::CmdBuf packPictureLine(const Utils::CmdBuf& line) {
  Utils::CmdBuf packed;
  // Rounds up to whole bytes: 9 dots take (9 + 7) / 8 = 2 bytes.
  packed.resize((line.size() + 7) / 8);
  for (uint32_t dot = 0; dot < line.size(); ++dot) {
    if (line[static_cast<int>(dot)] != 0) packed[static_cast<int>(dot / 8)] |= static_cast<uint8_t>(0x80 >> (dot % 8));
  }
  return packed;
}

void forEachPictureChunk(const Image& picture, const std::function<void(const Utils::CmdBuf&, bool)>& send) {
  Utils::CmdBuf chunk;
  bool first = true;
  for (unsigned row = 0; row < picture.height(); ++row) {
    const Utils::CmdBuf packed = packPictureLine(picture.getLine(static_cast<int>(row)));
    // Flushing before the append keeps rows whole, and the empty test lets an oversized row go
    // alone. At 384 dots a row is 48 bytes, so 16 rows make 768 and a 17th would make 816.
    if (!chunk.empty() && chunk.size() + packed.size() > kPictureChunkBytes) {
      send(chunk, first);
      first = false;
      chunk.clear();
    }
    chunk.append(packed);
  }
  if (!chunk.empty()) send(chunk, first);
}

ImagePtr pictureFromPixelBuffer(const Utils::CmdBuf& buffer, int64_t width) {
  if (width <= 0) {
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_PARAM,
                           L"Некорректное значение параметра " + Utils::paramName(LIBPLIX_PARAM_WIDTH));
  }
  const uint64_t columns = static_cast<uint64_t>(width);
  const uint64_t rows = buffer.size() / columns;
  ImagePtr picture = blankPicture(columns, rows);
  for (uint64_t y = 0; y < rows; ++y) {
    for (uint64_t x = 0; x < columns; ++x) {
      const bool dark = buffer[static_cast<int>(y * columns + x)] != 0;
      picture->setPixel(static_cast<unsigned>(x), static_cast<unsigned>(y), dark ? Pixel::black : Pixel::white);
    }
  }
  return picture;
}

bool isUnscaled(double scalePercent) { return Utils::Number::fromDouble(scalePercent) == Utils::Number(100); }

void scalePicture(Image& picture, double scalePercent) {
  if (isUnscaled(scalePercent)) return;
  const double width = picture.width() * scalePercent / 100;
  const double height = picture.height() * scalePercent / 100;
  // The negated comparison also refuses NaN, and the area is checked in floating point before the
  // sides are narrowed to unsigned.
  if (!(width >= 0 && height >= 0) || width * height > static_cast<double>(kMaxPictureDots)) tooBig();
  picture.resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
}

ImagePtr repeatPicture(const Image& picture, int64_t copies) {
  if (copies <= 1) return nullptr;
  const uint64_t width = picture.width();
  const uint64_t height = picture.height();
  // Dividing avoids overflow for huge counts: a 4x10 picture allows 67108864 / 40 = 1677721
  // copies.
  if (width * height > 0 && static_cast<uint64_t>(copies) > kMaxPictureDots / (width * height)) tooBig();
  ImagePtr repeated = blankPicture(width, height * static_cast<uint64_t>(copies));
  for (uint64_t y = 0; y < height; ++y) {
    for (uint64_t x = 0; x < width; ++x) {
      const Pixel dot = picture.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
      for (int64_t copy = 0; copy < copies; ++copy) {
        repeated->setPixel(static_cast<unsigned>(x), static_cast<unsigned>(copy * height + y), dot);
      }
    }
  }
  return repeated;
}

void checkPlacement(int64_t lineWidth, int64_t width, int64_t leftMargin) {
  // Tested first, so a picture wider than the line reports its size even if the margin is bad too.
  if (lineWidth < width) tooBig();
  if (leftMargin < 0 || lineWidth < width + leftMargin) throw Utils::Exception(LIBPLIX_ERROR_INVALID_LEFT_MARGIN, L"");
}

void checkAlignment(int64_t alignment) {
  if (alignment < LIBPLIX_ALIGNMENT_LEFT || alignment > LIBPLIX_ALIGNMENT_RIGHT) {
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_ALIGNMENT, L"");
  }
}

int alignedOffset(int64_t alignment, int64_t leftMargin, int64_t lineWidth, int64_t width) {
  int64_t offset = leftMargin;
  // The margin is added to the centred position: 10 + (384 - 200) / 2 = 102.
  if (alignment == LIBPLIX_ALIGNMENT_CENTER) offset += (lineWidth - width) / 2;
  if (alignment == LIBPLIX_ALIGNMENT_RIGHT) offset += lineWidth - width;
  return static_cast<int>(offset);
}

}  // namespace Plix10::FiscalPrinter::Quen
