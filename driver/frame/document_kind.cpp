// Which operations of the device interface make a document, and which
// document: the handle's record takes it up before the first command.
#include <cstring>

#include "driver/capi/libplix10.h"
#include "driver/frame/document_memo.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"

namespace Plix10::FiscalPrinter {

namespace {

// An input id may come more than once: the operations read the last.
const Utils::Property* lastOf(const Utils::Properties& in, int id) {
  const Utils::Property* found = nullptr;
  for (const Utils::Property* value : in) {
    if (value->id() == id) found = value;
  }
  return found;
}

DocumentKind reportKind(const Utils::Properties& in) {
  // The report reads the first type given.
  const Utils::Property* type = in.get(LIBPLIX_PARAM_REPORT_TYPE);
  if (type == nullptr) return DocumentKind::None;
  switch (type->asInteger()) {
    case LIBPLIX_RT_CLOSE_SHIFT:
      return DocumentKind::ShiftClosing;
    case LIBPLIX_RT_X:
      return DocumentKind::XReport;
    case LIBPLIX_RT_OFD_EXCHANGE_STATUS:
      return DocumentKind::FiscalReport;
    default:
      return DocumentKind::None;
  }
}

}  // namespace

DocumentKind documentKindOf(const char* operation, const Utils::Properties& in) {
  if (std::strcmp(operation, "openReceipt") == 0) {
    const bool estimateOnly = lastOf(in, LIBPLIX_PARAM_MODE) != nullptr;
    const bool typed = lastOf(in, LIBPLIX_PARAM_RECEIPT_TYPE) != nullptr;
    return typed && !estimateOnly ? DocumentKind::Receipt : DocumentKind::None;
  }
  if (std::strcmp(operation, "openShift") == 0) return DocumentKind::ShiftOpening;
  if (std::strcmp(operation, "cashIncome") == 0) return DocumentKind::CashIn;
  if (std::strcmp(operation, "cashOutcome") == 0) return DocumentKind::CashOut;
  if (std::strcmp(operation, "report") == 0) return reportKind(in);
  // Registration, re-registration and the closing of the archive.
  if (std::strcmp(operation, "fnOperation") == 0) return DocumentKind::Other;
  return DocumentKind::None;
}

}  // namespace Plix10::FiscalPrinter
