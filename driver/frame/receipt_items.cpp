/*
 * Swaps the picture an item owns.
 */
#include "driver/frame/receipt_items.h"

namespace Plix10::FiscalPrinter::Receipt {

void ItemPicture::setPicture(Utils::Graphic::Image* picture) {
  // Resetting to the held pointer would delete the picture and keep it dangling.
  if (picture == picture_.get()) return;
  picture_.reset(picture);
}

}  // namespace Plix10::FiscalPrinter::Receipt
