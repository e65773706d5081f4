// Which document an operation of the device interface makes: the operation
// list names the kind for each operation, and the input decides the rest.
#pragma once

#include "driver/frame/document_memo.h"

namespace Plix10::Utils {
class Properties;
}

namespace Plix10::FiscalPrinter {

// The document column of the operation list.
enum class OperationDocument {
  NONE,
  RECEIPT,  // a receipt, when the input gives its type and asks no estimate
  SHIFT_OPENING,
  CASH_IN,
  CASH_OUT,
  REPORT,        // the document of the report type given, if it makes one
  REGISTRATION,  // registration, re-registration, the closing of the archive
};

// The document an operation makes with its input, if any: None for one that
// makes none (a size estimate, a receipt opening without its type, a report
// that prints what is stored).
DocumentKind documentKindOf(OperationDocument document, const Utils::Properties& in);

}  // namespace Plix10::FiscalPrinter
