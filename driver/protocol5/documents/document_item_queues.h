// The four lists of printable items a device object holds back for the next
// document: printed before its content, after it, laid over the next
// barcode, or after the merged receipt items. Each list owns its items.
#pragma once

#include <memory>
#include <vector>

#include "driver/frame/receipt_items.h"

namespace Plix10::FiscalPrinter::Quen {

using ItemList = std::vector<std::unique_ptr<Receipt::Item>>;

struct DocumentItemQueues {
  ItemList preItems;
  ItemList postItems;
  ItemList overlayBarcodeTexts;
  ItemList afterPositionTexts;
};

}  // namespace Plix10::FiscalPrinter::Quen
