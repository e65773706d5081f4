// Pictures printed at once: packed dot lines sent with "PB", from a picture
// file, a caller's pixel buffer, or a picture item a document held back.
// Every check comes before the first line, so a refused picture prints
// nothing.
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/picture_deferral.h"
#include "driver/protocol5/settings/picture_lines.h"
#include "driver/protocol5/settings/picture_parameters.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
// Numbers travel as decimal text: 384 goes out as the three characters "384".
Utils::CmdBuf picturePrintDecimal(int64_t value) { return Utils::CmdBuf::fromString(std::to_string(value)); }
}  // namespace

// The wire order is offset, repeat, data, width, which differs from the order of the arguments.
// The data may hold several packed rows; the width tells where one row ends and the next begins.
void Quen50FiscalPrinter::doPrintPictureLine(const Utils::CmdBuf& data, int repeat, int offset, int width) {
  // The dot lines would only flood the log.
  queryFiscal('P', 'B', {picturePrintDecimal(offset), picturePrintDecimal(repeat), data, picturePrintDecimal(width)},
              -1, 0, true);
}

// Sends one chunk of a picture into the register's memory. The first chunk needs begin set, the
// rest need it clear, and each repeats the size of the whole picture.
void Quen50FiscalPrinter::doLoadPictureLine(const Utils::CmdBuf& data, int height, int width, bool begin, int number,
                                            int margin) {
  Fields fields{picturePrintDecimal(begin ? 1 : 0), picturePrintDecimal(margin), picturePrintDecimal(width),
                picturePrintDecimal(height), data};
  // Slot 0 is expressed by leaving the field out, so zero must not be appended.
  if (number > 0) fields.push_back(picturePrintDecimal(number));
  try {
    queryFiscal('C', '1', fields, -1, 0, true);
  } catch (const Utils::Exception& error) {
    // The register's way of saying the picture does not fit its memory.
    if (error.code() == LIBPLIX_ERROR_INVALID_COMMAND_FORMAT) {
      throw Utils::Exception(LIBPLIX_ERROR_PICTURE_TOO_BIG, L"");
    }
    // Other errors keep their own code and description.
    throw;
  }
}

// Each chunk repeats the offset and the full width, so the rows line up across commands. The
// repeat field stays 1 because repeated pictures arrive here with their rows already multiplied.
void Quen50FiscalPrinter::doPrintPicture(const Utils::Graphic::Image& picture, int offset) {
  const int width = static_cast<int>(picture.width());
  forEachPictureChunk(picture, [&](const Utils::CmdBuf& chunk, bool) { doPrintPictureLine(chunk, 1, offset, width); });
}

void Quen50FiscalPrinter::doPrintPicture(const Receipt::ItemPicture& item) {
  if (item.picture() != nullptr) doPrintPicture(*item.picture(), item.offset());
}

void Quen50FiscalPrinter::printPicture(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const std::wstring file = requiredParameter(in, LIBPLIX_PARAM_FILENAME).asString();
  const int64_t alignment = signedParameter(in, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_LEFT);
  checkAlignment(alignment);
  const int64_t margin = signedParameter(in, LIBPLIX_PARAM_LEFT_MARGIN, 0);
  const double scale = scaleParameter(in);
  const int lineWidth = doGetPixLineLength();
  ImagePtr picture(Utils::Graphic::Image::create(file));
  // The scaled width is worked out before scaling, so an oversized result is refused without being
  // built. It is not rounded: 1153 dots at 50 % give 576.5 and fail on a 576-dot line.
  const double width = picture->width() * scale / 100;
  if (width > lineWidth) throw Utils::Exception(LIBPLIX_ERROR_PICTURE_TOO_BIG, L"");
  // Tested after the bare width, so a picture too wide by itself is reported as too big whatever
  // its margin. On 576 dots a 500-dot picture takes a margin of 76 but not 77.
  if (margin < 0 || margin + width > lineWidth) throw Utils::Exception(LIBPLIX_ERROR_INVALID_LEFT_MARGIN, L"");
  scalePicture(*picture, scale);
  // The offset needs the width in whole dots after scaling, not the fractional one above.
  doPrintPicture(*picture, alignedOffset(alignment, margin, lineWidth, picture->width()));
}

void Quen50FiscalPrinter::printPixelBuffer(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  // The cast restores the sign: 4294967295 is read as -1 instead of a huge width.
  const int64_t width = static_cast<int32_t>(requiredParameter(in, LIBPLIX_PARAM_WIDTH).asInteger());
  const Utils::CmdBuf buffer = requiredParameter(in, LIBPLIX_PARAM_PIXEL_BUFFER).asArray();
  const int64_t alignment = signedParameter(in, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_LEFT);
  checkAlignment(alignment);
  const int64_t margin = signedParameter(in, LIBPLIX_PARAM_LEFT_MARGIN, 0);
  const int64_t repeat = signedParameter(in, LIBPLIX_PARAM_REPEAT_NUMBER, 1);
  const int64_t defer = signedParameter(in, LIBPLIX_PARAM_DEFER, LIBPLIX_DEFER_NONE);
  ImagePtr picture = pictureFromPixelBuffer(buffer, width);
  // Scaling comes before the placement check, which therefore sees the real width: 300 dots at 200
  // % are checked as 600.
  scalePicture(*picture, scaleParameter(in));
  const int64_t lineWidth = doGetPixLineLength();
  const int64_t printed = picture->width();
  checkPlacement(lineWidth, printed, margin);
  const int offset = alignedOffset(alignment, margin, lineWidth, printed);
  // A null result means there is nothing to multiply, and the picture stays as it is. Repeating
  // three times turns 10 rows into 30, so a deferred item carries its repeats with it.
  if (ImagePtr repeated = repeatPicture(*picture, repeat)) picture = std::move(repeated);

  auto item = std::make_unique<Receipt::ItemPicture>();
  item->setOffset(offset);
  item->setAlignment(static_cast<int>(alignment));
  // Ownership leaves the local pointer here, so the picture must not be used through it
  // afterwards.
  item->setPicture(picture.release());
  printOrDefer(*this, std::move(item), defer);
}

}  // namespace Plix10::FiscalPrinter::Quen
