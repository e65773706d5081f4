// The receipt type of the document the register has open, from the low
// byte of the status word's document type: only the eight receipt and
// correction documents are receipts; everything else counts as closed.
#pragma once

#include <cstdint>

namespace Plix10::FiscalPrinter::Quen {

int receiptTypeFromDocumentType(uint32_t documentType);

}  // namespace Plix10::FiscalPrinter::Quen
