#include "driver/protocol5/queries/receipt_type.h"

namespace Plix10::FiscalPrinter::Quen {

int receiptTypeFromDocumentType(uint32_t documentType) {
  // The register numbers its documents as the document-type constants do;
  // the receipt types leave gaps for the types the register never opens.
  switch (documentType & 0xFF) {
    case 1:
      return 1;  // sell
    case 2:
      return 2;  // sell return
    case 3:
      return 4;  // buy
    case 4:
      return 5;  // buy return
    case 12:
      return 7;  // sell correction
    case 13:
      return 8;  // sell return correction
    case 14:
      return 9;  // buy correction
    case 15:
      return 10;  // buy return correction
    default:
      return 0;  // closed
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
