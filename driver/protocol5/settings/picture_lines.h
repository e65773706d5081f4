// Pictures as the register takes them: rows of dots packed one bit a dot,
// gathered into commands of a bounded size, laid out on the printable line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/graphic/image.h"

namespace Plix10::FiscalPrinter::Quen {

using ImagePtr = std::unique_ptr<Utils::Graphic::Image>;

// The most data one picture command carries; a longer row goes alone.
constexpr size_t kPictureChunkBytes = 800;
// The largest picture the driver builds from a caller's buffer or repeat:
// the imaging layer refuses larger ones anyway, and holding them would cost
// hundreds of megabytes.
constexpr uint64_t kMaxPictureDots = uint64_t{1} << 26;

// One row of dots (one byte per dot, 1 dark) packed most significant bit
// first; the unused low bits of the last byte stay 0.
Utils::CmdBuf packPictureLine(const Utils::CmdBuf& line);

// Hands the packed rows of the picture on in chunks of at most
// kPictureChunkBytes, never splitting a row and never empty; `first` is
// true for the first chunk only.
void forEachPictureChunk(const Utils::Graphic::Image& picture,
                         const std::function<void(const Utils::CmdBuf& chunk, bool first)>& send);

// A picture of `width` dots per row from a buffer of one byte a dot
// (non-zero dark); an incomplete last row is dropped. Width 0 is refused
// with 13 naming the parameter, a picture too large to hold with 156.
ImagePtr pictureFromPixelBuffer(const Utils::CmdBuf& buffer, int64_t width);

// Whether a scale in percent leaves the picture as it is, compared as a
// decimal number so that 100.0000000001 still resizes.
bool isUnscaled(double scalePercent);
// Resizes by the scale, each side truncated toward zero.
void scalePicture(Utils::Graphic::Image& picture, double scalePercent);

// `copies` copies of the picture one under the other; 0 and 1 give null
// (the picture stays as it is). A result too large to hold is 156.
ImagePtr repeatPicture(const Utils::Graphic::Image& picture, int64_t copies);

// A picture `width` dots wide after a margin on a line of `lineWidth`
// dots: 156 when the picture alone is too wide, 152 when the margin (or a
// negative one) pushes it past the line.
void checkPlacement(int64_t lineWidth, int64_t width, int64_t leftMargin);
// Checks the alignment value (153 for anything but left, centre, right).
void checkAlignment(int64_t alignment);
// The left offset in dots of a picture `width` dots wide on a line of
// `lineWidth` dots.
int alignedOffset(int64_t alignment, int64_t leftMargin, int64_t lineWidth, int64_t width);

}  // namespace Plix10::FiscalPrinter::Quen
