// At start-up the driver learns which receipt, if any, the register holds
// open, so that the first operation knows it without asking.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/receipt_type.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr uint32_t kClockFailure = 0x02;
}  // namespace

void Quen50FiscalPrinter::readInitialDocumentState() {
  try {
    const Status status = doGetStatusBytes();
    receiptState_.cachedReceiptType = receiptTypeFromDocumentType(status.documentType);
    // A register whose clock failed is set from the computer's where the
    // driver looks after its clock.
    if (status.fatalStatus & kClockFailure) syncTime();
  } catch (const Utils::Exception&) {
    // Start-up goes on: the next document operation reads the status anyway.
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
