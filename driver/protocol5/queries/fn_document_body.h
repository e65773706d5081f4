// The type-specific part of a stored fiscal document, as outputs: the
// registration's data and flags, the shift number, the exchange state, or
// a receipt's operation and sums.
#pragma once

#include <cstdint>

#include "driver/protocol5/queries/fn_answer_reader.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

struct FnDocumentHeader {
  uint32_t number = 0;
  uint8_t type = 0;
  uint8_t form = 0;          // the extended command's form code
  bool longForm = false;     // form 1 or 2: the body carries the extra data
  bool hasTag1192 = false;   // the long receipt body ends with tag 1192
};

// Receipts, receipt forms and their corrections.
bool isReceiptDocument(uint8_t type);
bool isCorrectionDocument(uint8_t type);
// The receipt type of a storage operation code (1 to 4), the correction
// variant for a correction document; 0 for any other code.
int receiptTypeOfOperation(uint8_t operation, bool correction);

// Decodes `body` by the header's document type; other types add nothing.
void appendDocumentBody(Quen50FiscalPrinter& device, const FnDocumentHeader& header, const Utils::CmdBuf& body,
                        FnAnswer::Output& out);

}  // namespace Plix10::FiscalPrinter::Quen
