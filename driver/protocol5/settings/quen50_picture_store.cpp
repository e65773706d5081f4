// Pictures the driver keeps for this register in its own folder and prints
// by number as if the register held them.
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/platform/os_files.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/picture_deferral.h"
#include "driver/protocol5/settings/picture_lines.h"
#include "driver/protocol5/settings/picture_parameters.h"
#include "driver/protocol5/settings/picture_store.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr char kPictureStoreLogTag[] = "FiscalPrinter";

// The serial is asked anew: the store follows the register now attached.
PictureStore storeOf(Quen50FiscalPrinter& device) {
  // The serial names the folder, so each register gets its own set of numbers. A serial that
  // cannot serve as a folder name leaves the store unusable, which callers ask about through
  // usable().
  return PictureStore(Utils::OSUtils::picturesDirectory(device.doGetSerial()));
}

// Expects the picture already scaled, since the width is compared as it stands; one exactly as
// wide as the line passes. The check comes before save, so a refused picture leaves no file and
// takes no number.
void storePicture(Quen50FiscalPrinter& device, Utils::Graphic::Image& picture, Utils::Properties& out) {
  if (device.doGetPixLineLength() < static_cast<int64_t>(picture.width())) {
    throw Utils::Exception(LIBPLIX_ERROR_PICTURE_TOO_BIG, L"");
  }
  const int number = storeOf(device).save(picture);
  // The store picks the number, and the caller learns it only once the picture has been saved.
  out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_PICTURE_NUMBER, static_cast<uint32_t>(number)));
}

}  // namespace

void Quen50FiscalPrinter::uploadPictureMemory(const Utils::Properties& in, Utils::Properties& out,
                                              const Utils::Properties&) {
  const std::wstring file = requiredParameter(in, LIBPLIX_PARAM_FILENAME).asString();
  ImagePtr picture(Utils::Graphic::Image::create(file));
  // Scaling is done once, here. printPictureByNumber takes no scale and prints the stored size.
  scalePicture(*picture, scaleParameter(in));
  storePicture(*this, *picture, out);
}

void Quen50FiscalPrinter::uploadPixelBufferMemory(const Utils::Properties& in, Utils::Properties& out,
                                                  const Utils::Properties&) {
  // Read as signed, so 4294967295 becomes -1 rather than a very large width.
  const int64_t width = static_cast<int32_t>(requiredParameter(in, LIBPLIX_PARAM_WIDTH).asInteger());
  ImagePtr picture = pictureFromPixelBuffer(requiredParameter(in, LIBPLIX_PARAM_PIXEL_BUFFER).asArray(), width);
  scalePicture(*picture, scaleParameter(in));
  storePicture(*this, *picture, out);
}

void Quen50FiscalPrinter::printPictureByNumber(const Utils::Properties& in, Utils::Properties&,
                                               const Utils::Properties&) {
  // The same signed reading makes 4294967295 into -1, which the check on negative numbers below
  // refuses.
  const int64_t number = static_cast<int32_t>(requiredParameter(in, LIBPLIX_PARAM_PICTURE_NUMBER).asInteger());
  const int64_t alignment = signedParameter(in, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_LEFT);
  checkAlignment(alignment);
  const int64_t margin = signedParameter(in, LIBPLIX_PARAM_LEFT_MARGIN, 0);
  const int64_t defer = signedParameter(in, LIBPLIX_PARAM_DEFER, LIBPLIX_DEFER_NONE);
  const PictureStore store = storeOf(*this);
  // Checked before a file name is built from the number. An unusable store gives the caller the
  // same error as a number that does not exist.
  if (!store.usable() || number < 0) throw Utils::Exception(LIBPLIX_ERROR_INVALID_PICTURE_NUMBER, L"");
  ImagePtr picture;
  try {
    picture.reset(Utils::Graphic::Image::create(store.fileOf(static_cast<int>(number)).wtext()));
  } catch (const Utils::Exception& error) {
    // Only a missing file means the number is wrong. Other failures, such as a file that cannot be
    // read as a picture, keep their own error.
    if (error.code() != LIBPLIX_ERROR_FILE_NOT_FOUND) throw;
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_PICTURE_NUMBER, L"");
  }
  const int64_t lineWidth = doGetPixLineLength();
  const int64_t width = picture->width();
  // The width was checked when the picture was stored, but the margin is known only now: 500 dots
  // fit a 576-dot line, yet not with a margin of 77.
  checkPlacement(lineWidth, width, margin);

  auto item = std::make_unique<Receipt::ItemPicture>();
  item->setOffset(alignedOffset(alignment, margin, lineWidth, width));
  // The item takes the picture over, which is why its width was read beforehand.
  item->setPicture(picture.release());
  printOrDefer(*this, std::move(item), defer);
}

// Deletes through one of the store's two clearing calls, chosen by the flag. With an unusable
// store it only logs an error and returns, so the caller sees no failure.
void Quen50FiscalPrinter::deleteStoredPictures(bool everyPicture) {
  const PictureStore store = storeOf(*this);
  if (!store.usable()) {
    Logger& log = Logger::instance();
    if (log.isEnabled(kPictureStoreLogTag, Logger::Error)) {
      log.error(kPictureStoreLogTag, L"Хранилище картинок недоступно: серийный номер не годится для имени папки");
    }
    return;
  }
  if (everyPicture) {
    store.clearEveryPicture();
  } else {
    store.clear();
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
