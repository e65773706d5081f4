/*
 * Turns the document column of an operation into a document kind, consulting the input only for
 * receipts and reports.
 */
#include "driver/frame/document_kind.h"

#include "driver/capi/libplix10.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"

namespace Plix10::FiscalPrinter {

namespace {

// A missing type and one not listed here both count as making no document.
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

DocumentKind documentKindOf(OperationDocument document, const Utils::Properties& in) {
  switch (document) {
    case OperationDocument::RECEIPT: {
      // The receipt opening reads the last value of each input.
      const bool estimateOnly = in.getLast(LIBPLIX_PARAM_MODE) != nullptr;
      // For both parameters presence alone counts: a mode of whatever value makes the opening an
      // estimate, and the type's value is not examined.
      const bool typed = in.getLast(LIBPLIX_PARAM_RECEIPT_TYPE) != nullptr;
      return typed && !estimateOnly ? DocumentKind::Receipt : DocumentKind::None;
    }
    case OperationDocument::SHIFT_OPENING:
      return DocumentKind::ShiftOpening;
    case OperationDocument::CASH_IN:
      return DocumentKind::CashIn;
    case OperationDocument::CASH_OUT:
      return DocumentKind::CashOut;
    case OperationDocument::REPORT:
      return reportKind(in);
    case OperationDocument::REGISTRATION:
      return DocumentKind::Other;
    // Leaves for the shared None at the end. With no default branch, a compiler can warn about a
    // new enumerator that is not handled here.
    case OperationDocument::NONE:
      break;
  }
  return DocumentKind::None;
}

}  // namespace Plix10::FiscalPrinter
