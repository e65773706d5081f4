// At start-up the driver learns which receipt, if any, the register holds
// open, so that the first operation knows it without asking.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/receipt_type.h"

namespace Plix10::FiscalPrinter::Quen {

void Quen50FiscalPrinter::readInitialDocumentState() {
  try {
    receiptState_.cachedReceiptType = receiptTypeFromDocumentType(doGetStatusBytes().documentType);
  } catch (const Utils::Exception&) {
    // Start-up goes on: the next document operation reads the status anyway.
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
