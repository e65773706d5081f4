// The register's own picture memory: numbered slots written in chunks of
// packed rows ("C1"), read back header first and then chunk by chunk
// ("C3"), and deleted ("C2"). What the register reads back is checked
// before anything is built from it: a faulty register must not make the
// driver loop for ever or allocate gigabytes.
#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/settings/picture_lines.h"
#include "driver/protocol5/settings/picture_parameters.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Moves pictures between the driver and numbered slots of the register. The uploads meet in
// uploadScaled, which scales and leaves it to doUploadPicture to pick the slot, check the size and
// send the chunks. Both downloads start from readDevicePicture, which checks the header before it
// collects data, and then unpack the bits into an image file or a buffer. The number of slots is
// found by probing headers until the register refuses one, so an error code steers both appending
// and clearing.
constexpr int kProbedSlots = 32;
constexpr uint64_t kMaxUploadDots = 0x40000;
// Four times what may be written: room for any register's own pictures,
// far below what would hurt to hold.
constexpr uint64_t kMaxDownloadDots = 4 * kMaxUploadDots;
constexpr int64_t kEmptySlotMargin = 65535;

Utils::CmdBuf pictureMemoryDecimal(int64_t value) { return Utils::CmdBuf::fromString(std::to_string(value)); }

[[noreturn]] void badDeviceData() { throw Utils::Exception(5, L"Некорректные данные от устройства"); }

// A header field: an optional minus and at most nine digits.
int64_t headerField(const Fields& answer, size_t index) {
  // A lone minus fails the length check (1 <= 1), and so does an empty field. With nine digits at
  // most, stoll cannot overflow, nor can the product of two such values in 64 bits.
  const std::string text = answer[index].asCString();
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= digits || text.size() - digits > 9) badDeviceData();
  for (size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') badDeviceData();
  }
  return std::stoll(text);
}

// A picture read back from the register: its header and its packed rows.
struct DevicePicture {
  int64_t margin = 0;
  int64_t width = 0;
  int64_t height = 0;
  Utils::CmdBuf data;

  // The stride comes from the bytes received, not from the width, and needs a height above zero,
  // which readDevicePicture has checked. For width 20 and height 2, six bytes give 3 per row; a
  // read that stopped at four gives 2.
  size_t rowBytes() const { return data.size() / static_cast<size_t>(height); }
  // The highest bit is the leftmost dot: with 3 bytes per row, dot (10, 1) is bit 5 of byte 1 * 3
  // + 1 = 4. Columns beyond the received stride read as light, so a short picture does not index
  // past its data.
  bool dark(int64_t x, int64_t y) const {
    const size_t row = rowBytes();
    if (static_cast<size_t>(x / 8) >= row) return false;
    return (data[static_cast<int>(static_cast<size_t>(y) * row + static_cast<size_t>(x / 8))] >> (7 - x % 8)) & 1;
  }
};

bool isSlotPastTheArray(const Utils::Exception& error) { return error.code() == LIBPLIX_ERROR_INVALID_COMMAND_FORMAT; }

}  // namespace

int Quen50FiscalPrinter::doClichePicturesCount() {
  // Slots start at 0, so the first refused number equals the count: a refusal of 10 means slots 0
  // to 9. An answered slot counts even when it is empty, because its header is not looked at.
  for (int slot = 0; slot < kProbedSlots; ++slot) {
    try {
      queryFiscal('C', '3', {pictureMemoryDecimal(1), pictureMemoryDecimal(slot)});
    } catch (const Utils::Exception& error) {
      if (isSlotPastTheArray(error)) return slot;
      throw;
    }
  }
  throw Utils::Exception(LIBPLIX_ERROR_NO_MEMORY, L"Не удалось определить размер массива картинок клише");
}

void Quen50FiscalPrinter::doUploadPicture(const Utils::Graphic::Image& picture, int& number, int margin,
                                          bool overwrite) {
  // Overwriting goes to slot 0; otherwise the target is the first number past the existing slots.
  number = overwrite ? 0 : doClichePicturesCount();
  const int width = static_cast<int>(picture.width());
  const int height = static_cast<int>(picture.height());
  // Widening to 64 bits first keeps a huge width times height from wrapping below the limit. 512
  // by 512 is exactly 0x40000 and passes; no chunk has been sent yet when a larger picture is
  // refused.
  if (uint64_t{picture.width()} * picture.height() > kMaxUploadDots) {
    throw Utils::Exception(LIBPLIX_ERROR_NO_MEMORY, L"");
  }
  forEachPictureChunk(picture, [&](const Utils::CmdBuf& chunk, bool first) {
    doLoadPictureLine(chunk, height, width, first, number, margin);
  });
}

namespace {

// Reads slot `number`: 51 for an empty slot, 5 for a header or data no
// picture can have.
DevicePicture readDevicePicture(Quen50FiscalPrinter& device, int64_t number) {
  const Fields header = device.queryFiscal('C', '3', {pictureMemoryDecimal(1), pictureMemoryDecimal(number)});
  requireFields(header, 3);
  DevicePicture picture;
  picture.margin = headerField(header, 0);
  picture.width = headerField(header, 1);
  picture.height = headerField(header, 2);
  // Tested before the dimensions, so an empty slot is reported as not found rather than as bad
  // data, whatever width and height it gives.
  if (picture.margin == kEmptySlotMargin) throw Utils::Exception(LIBPLIX_ERROR_PICTURE_NOT_FOUND, L"");
  if (picture.width <= 0 || picture.height <= 0 || picture.margin < 0) badDeviceData();
  if (static_cast<uint64_t>(picture.width) * static_cast<uint64_t>(picture.height) > kMaxDownloadDots) badDeviceData();
  const uint64_t expected = (static_cast<uint64_t>(picture.width) + 7) / 8 * static_cast<uint64_t>(picture.height);
  for (;;) {
    const Fields chunk =
        device.queryFiscal('C', '3', {pictureMemoryDecimal(0), pictureMemoryDecimal(number)}, -1, 0, true);
    if (chunk.empty() || chunk[0].empty()) break;
    // A pass that gets here brings at least one byte, so the loop cannot outlast the expected
    // size. Fewer bytes are accepted, and dark() reads the missing columns as light.
    if (picture.data.size() + chunk[0].size() > expected) badDeviceData();
    picture.data.append(chunk[0]);
  }
  return picture;
}

int64_t pictureNumber(const Utils::Properties& in) { return signedParameter(in, LIBPLIX_PARAM_PICTURE_NUMBER, 0); }

// The shared end of the four uploads: scale, write, answer the slot.
void uploadScaled(Quen50FiscalPrinter& device, Utils::Graphic::Image& picture, const Utils::Properties& in,
                  Utils::Properties& out) {
  scalePicture(picture, scaleParameter(in));
  // Left out, overwrite counts as true, so the picture goes to slot 0.
  const Utils::Property* overwrite = lastProperty(in, LIBPLIX_PARAM_OVERWRITE);
  int number = 0;
  device.doUploadPicture(picture, number, static_cast<int>(signedParameter(in, LIBPLIX_PARAM_LEFT_MARGIN, 0)),
                         overwrite ? overwrite->asBool() : true);
  out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_PICTURE_NUMBER, static_cast<uint32_t>(number)));
}

}  // namespace

void Quen50FiscalPrinter::uploadPicture(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const std::wstring file = requiredParameter(in, LIBPLIX_PARAM_FILENAME).asString();
  ImagePtr picture(Utils::Graphic::Image::create(file));
  uploadScaled(*this, *picture, in, out);
}

void Quen50FiscalPrinter::uploadPictureCliche(const Utils::Properties& in, Utils::Properties& out,
                                              const Utils::Properties& user) {
  uploadPicture(in, out, user);
}

void Quen50FiscalPrinter::uploadPixelBuffer(const Utils::Properties& in, Utils::Properties& out,
                                            const Utils::Properties&) {
  const int64_t width = static_cast<int32_t>(requiredParameter(in, LIBPLIX_PARAM_WIDTH).asInteger());
  ImagePtr picture = pictureFromPixelBuffer(requiredParameter(in, LIBPLIX_PARAM_PIXEL_BUFFER).asArray(), width);
  uploadScaled(*this, *picture, in, out);
}

void Quen50FiscalPrinter::uploadPixelBufferCliche(const Utils::Properties& in, Utils::Properties& out,
                                                  const Utils::Properties& user) {
  uploadPixelBuffer(in, out, user);
}

void Quen50FiscalPrinter::downloadPicture(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const std::wstring file = requiredParameter(in, LIBPLIX_PARAM_FILENAME).asString();
  const DevicePicture read = readDevicePicture(*this, pictureNumber(in));
  ImagePtr picture(
      Utils::Graphic::Image::create(static_cast<unsigned>(read.width), static_cast<unsigned>(read.height)));
  if (!picture || picture->width() == 0) throw Utils::Exception(LIBPLIX_ERROR_PICTURE_TOO_BIG, L"");
  for (int64_t y = 0; y < read.height; ++y) {
    for (int64_t x = 0; x < read.width; ++x) {
      picture->setPixel(static_cast<unsigned>(x), static_cast<unsigned>(y),
                        read.dark(x, y) ? Utils::Graphic::Pixel::black : Utils::Graphic::Pixel::white);
    }
  }
  picture->save(file);
}

void Quen50FiscalPrinter::downloadPixelBuffer(const Utils::Properties& in, Utils::Properties& out,
                                              const Utils::Properties&) {
  const DevicePicture read = readDevicePicture(*this, pictureNumber(in));
  Utils::CmdBuf pixels;
  // One byte per dot, row after row: with width 20, dot (3, 1) is byte 23. The bound in
  // readDevicePicture keeps the size at 1048576 or less.
  pixels.resize(static_cast<size_t>(read.width * read.height));
  for (int64_t y = 0; y < read.height; ++y) {
    // Dots left of the stored margin are not part of the picture.
    for (int64_t x = read.margin; x < read.width; ++x) {
      if (read.dark(x, y)) pixels[static_cast<int>(y * read.width + x)] = 0xFF;
    }
  }
  out.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_PIXEL_BUFFER, pixels));
  out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_WIDTH, static_cast<uint32_t>(read.width)));
  out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_HEIGHT, static_cast<uint32_t>(read.height)));
}

void Quen50FiscalPrinter::clearPictures(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  if (const Utils::Property* number = lastProperty(in, LIBPLIX_PARAM_PICTURE_NUMBER)) {
    queryFiscal('C', '2', {Utils::CmdBuf::fromNumberString(number->asInteger())});
    return;
  }
  deleteStoredPictures();
  int count = kProbedSlots;
  for (int slot = 0; slot < kProbedSlots; ++slot) {
    try {
      // Probing slot + 1 makes count the last valid number, not the amount: with slots 0 to 9 the
      // refusal comes at 10, when slot is 9, and the loop below deletes 9 down to 0.
      queryFiscal('C', '3', {pictureMemoryDecimal(1), pictureMemoryDecimal(slot + 1)});
    } catch (const Utils::Exception& error) {
      if (!isSlotPastTheArray(error)) throw;
      count = slot;
      break;
    }
  }
  // If no probe is refused, deletion starts at 32. A failed deletion throws and leaves the lower
  // slots as they were.
  for (int slot = count; slot >= 0; --slot) queryFiscal('C', '2', {pictureMemoryDecimal(slot)});
}

}  // namespace Plix10::FiscalPrinter::Quen
