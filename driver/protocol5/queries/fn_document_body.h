// The type-specific part of a stored fiscal document, as outputs: the
// registration's data and flags, the shift number, the exchange state, or
// a receipt's operation and sums.
#pragma once

#include <cstdint>
#include <functional>

#include "driver/protocol5/queries/fn_answer_reader.h"
#include "driver/protocol5/queries/fn_document_answer.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

struct FnDocumentHeader {
  uint32_t number = 0;
  uint8_t type = 0;
  uint8_t form = 0;         // the extended command's form code
  bool longForm = false;    // form 1 or 2: the body carries the extra data
  bool hasTag1192 = false;  // the long receipt body ends with tag 1192
};

// Receipts, receipt forms and their corrections.
bool isReceiptDocument(uint8_t type);
bool isCorrectionDocument(uint8_t type);
// The receipt type of a storage operation code (1 to 4), the correction
// variant for a correction document; 0 for any other code.
int receiptTypeOfOperation(uint8_t operation, bool correction);

// What decoding a document asks of the register: the FFD version in use
// (registration flags) and the plain form of a document (an extended
// receipt body without its operation).
struct FnDocumentSource {
  std::function<int()> ffdVersion;
  std::function<Utils::CmdBuf(uint32_t number)> plainDocument;
};

// Appends the header and the type's body of document `number` as the
// storage answered it; a block shorter than an offset read fails with
// error 6, text ranges are cut at its end.
void decodeFnDocument(const FnDocumentAnswer& answer, uint32_t number, const FnDocumentSource& source,
                      FnAnswer::Output& out);

}  // namespace Plix10::FiscalPrinter::Quen
