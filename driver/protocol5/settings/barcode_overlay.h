// The parameter block of the register's script "1006", which prints a QR
// code with texts laid over it: one TLV record whose value is the code's
// records and then each text, with its attribute and alignment written
// only where they change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/frame/receipt_items.h"
#include "driver/protocol5/documents/document_item_queues.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// The most the script takes inside the outer record.
constexpr size_t kMaxOverlayBlock = 631;

// The inner records; `texts` holds text items. The caller checks the size.
Utils::CmdBuf overlayRecords(const Receipt::ItemBarcode& barcode, const ItemList& texts, uint32_t defaultAttribute);

}  // namespace Plix10::FiscalPrinter::Quen
