// The steps every document of the register goes through: open ("b1"),
// close ("b2"), cancel ("a1"), finishing a document whose printing was
// interrupted, and deciding from the register's state whether a document
// whose closing failed reached the fiscal storage.
#include <optional>
#include <string>

#include "driver/frame/fiscal_printer_error.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/documents/document_flags.h"
#include "driver/protocol5/documents/fn_blocks.h"
#include "driver/protocol5/documents/link_loss.h"
#include "driver/protocol5/documents/no_cash.h"
#include "driver/protocol5/documents/open_document.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/receipt_type.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kDocumentStepsLogTag = LogCategories::FiscalPrinter;
constexpr int kDocumentTimeout = 45000;
constexpr int kDeniedInClosedReceipt = 81;
constexpr int kRecordNotFoundInJournal = 93;
constexpr int kFnNotFound = 166;
constexpr int kDocumentCanceled = 249;

bool isReceipt(uint32_t type) { return (type >= 1 && type <= 4) || (type >= 12 && type <= 15); }

Utils::CmdBuf documentStepDecimal(int value) { return Utils::CmdBuf::fromString(std::to_string(value)); }

// How an interrupted document that is not a receipt is finished.
struct Closing {
  char code[2];
  int timeout;
  bool consultElectronic;  // the exchange report asks only the register's own bit
  bool takeClosedShift;
  bool forgetsAttributes;
};

const Closing* closingOf(uint32_t type) {
  static constexpr Closing kShiftOpening{{'c', '2'}, -1, true, false, false};
  static constexpr Closing kShiftClosing{{'c', 'B'}, 20000, true, true, false};
  static constexpr Closing kRegistration{{'d', '2'}, 20000, true, false, true};
  static constexpr Closing kArchive{{'d', 'B'}, 20000, true, false, true};
  static constexpr Closing kExchange{{'e', '2'}, 10000, false, false, true};
  switch (type) {
    case DocumentType::kShiftOpening:
      return &kShiftOpening;
    case DocumentType::kShiftClosing:
      return &kShiftClosing;
    case DocumentType::kRegistration:
    case DocumentType::kReRegistration:
      return &kRegistration;
    case DocumentType::kArchiveClosing:
      return &kArchive;
    case DocumentType::kExchangeStatus:
      return &kExchange;
    default:
      return nullptr;
  }
}

}  // namespace

void Quen50FiscalPrinter::doBeginDocument(int documentType, bool devicePrintsOpening,
                                          const std::optional<Status>& status, int flags, int taxationSystem) {
  doContinuePrintIfNeeded(status ? *status : doGetStatusBytes(), nullptr);
  if ((flags & OpenFlag::kElectronic) == 0) {
    printPreItemsFull(isNeedPreItems());
    if (!devicePrintsOpening) flags |= OpenFlag::kDriverPrints;
  }
  // From "b1" on the register may hold the record's service document,
  // even when "b1" never answers; a refusal leaves nothing open.
  DocumentMemo& kept = documentMemo();
  const bool service = static_cast<uint32_t>(documentType) == DocumentType::kService && kept.awaitsServiceDocument();
  if (service) {
    kept.serviceOpen = true;
    kept.serviceFilled = false;
  }
  try {
    queryFiscal('b', '1',
                {documentStepDecimal(documentType), documentStepDecimal(flags), documentStepDecimal(taxationSystem)},
                kDocumentTimeout);
  } catch (const Utils::Exception& error) {
    if (service && !isLinkLoss(error.code())) kept.serviceOpen = false;
    throw;
  }
}

void Quen50FiscalPrinter::doEndDocument(bool electronic, bool printFooter, bool continuePrinting, bool postItems) {
  int flags = continuePrinting ? CloseFlag::kPrinted : 0;
  if (!electronic && (documentPrinter_->hasFooterLines() || postItems)) flags |= CloseFlag::kDriverPrints;
  if (printFooter) flags |= CloseFlag::kFooter;
  // The close goes out once everything the document holds has answered.
  DocumentMemo& kept = documentMemo();
  if (kept.serviceOpen) kept.serviceFilled = true;
  try {
    queryFiscal('b', '2', {documentStepDecimal(flags)}, kDocumentTimeout);
    kept.serviceOpen = false;
    if (!electronic) printPostItemsFull(postItems);
  } catch (const Utils::Exception& error) {
    clearAllItemQueues();
    rethrowAsNoCash(error);
  } catch (...) {
    clearAllItemQueues();
    throw;
  }
  clearAllItemQueues();
}

void Quen50FiscalPrinter::doCancelDocument(bool ignoreClosedDocument) {
  receiptItems_.clear();
  receiptState_.mergePositions = false;
  clearAllItemQueues();
  try {
    queryFiscal('a', '1');
    receiptState_.cachedReceiptType = receiptTypeFromDocumentType(doGetStatusBytes().documentType);
    receiptState_.correctionSum.clear();
  } catch (const Utils::Exception& error) {
    if (!ignoreClosedDocument || error.code() != kDeniedInClosedReceipt) throw;
    receiptState_.correctionSum.clear();
    // Nothing was open: no receipt of the driver's either, but whether the
    // last closing reached the storage is as unknown as before.
    DocumentMemo& kept = documentMemo();
    kept.receiptOpen = kept.receiptLeftOpen = kept.serviceOpen = false;
    return;
  }
  // The open receipt is gone, so its closing never reached the storage.
  DocumentMemo& kept = documentMemo();
  kept.receiptOpen = kept.receiptLeftOpen = kept.closeSent = kept.serviceOpen = false;
}

Quen50FiscalPrinter::Status Quen50FiscalPrinter::doContinuePrintIfNeeded(bool* finished) {
  return doContinuePrintIfNeeded(doGetStatusBytes(), finished);
}

Quen50FiscalPrinter::Status Quen50FiscalPrinter::doContinuePrintIfNeeded(const Status& status, bool* finished) {
  Status result = status;
  if (finished) *finished = false;
  const uint32_t type = openDocumentOf(status);
  if (type == 0) return result;
  auto readResult = [&] {
    result = doGetStatusBytes();
    if (finished) *finished = openDocumentOf(result) == 0;
  };
  try {
    if ((status.availableOperations & AvailableOperation::kCancel) != 0) {
      // A receipt still being filled in is the caller's; a service document
      // left open is cancelled.
      if (type == DocumentType::kService) {
        queryFiscal('a', '1');
        readResult();
      }
      return result;
    }
    const bool ownBit = markedElectronic(status);
    const bool electronic = isElectronic(status, receiptState_.electronicReceipt);
    if (isReceipt(type)) {
      if (!electronic && !ownBit) printPreItemsFull(false);
      doEndDocument(electronic, false, !ownBit, false);
      receiptState_.correctionSum.clear();
      receiptState_.paidSums.clear();
      documentMemo().receiptOpen = false;
      saveLastDocumentInJournalIfNeeded(false);
    } else if (const Closing* closing = closingOf(type)) {
      const bool printed = !ownBit && (!closing->consultElectronic || !electronic);
      if (printed) printPreItemsFull(false);
      const int flags = (ownBit ? 0 : CloseFlag::kPrinted) | (hasPostDocumentItems() ? CloseFlag::kDriverPrints : 0);
      queryFiscal(static_cast<uint8_t>(closing->code[0]), static_cast<uint8_t>(closing->code[1]),
                  {documentStepDecimal(flags)}, closing->timeout);
      saveLastDocumentInJournalIfNeeded(closing->takeClosedShift);
      if (printed) printPostItemsFull(false);
      if (closing->forgetsAttributes) resetCachedAttrubutes();
    } else if (type == DocumentType::kService) {
      printPreItemsFull(false);
      doEndDocument(false, false, false, false);
    }
    readResult();
    receiptState_.cachedReceiptType = receiptTypeFromDocumentType(result.documentType);
  } catch (const Utils::Exception& error) {
    // The register no longer holds the document's data: nothing is left
    // to finish.
    if (error.code() != kRecordNotFoundInJournal) throw;
    readResult();
  }
  return result;
}

void Quen50FiscalPrinter::doCheckDocumentPrintResult(const Utils::Exception& error) {
  const Status status = doGetStatusBytes();
  if (openDocumentOf(status) != 0) {
    // Still cancellable, or the register is blocked: the storage has not
    // closed it.
    if ((status.availableOperations & AvailableOperation::kCancel) != 0 || status.fatalStatus != 0) throw error;
    // Otherwise only its printing is pending; but a lost link also leaves
    // a document that cannot be cancelled, stored or not, so there the
    // storage's count decides.
    if (isLinkLoss(error.code()) && documentMemo().documentNumber >= lastDocumentNumberOf(doGetFNStatus())) {
      throw error;
    }
    return;
  }
  // Nothing open: closed, unless the link went down (the connection lost
  // for good as much as an answer that never came) and the storage's count
  // shows that the document never reached it.
  if (!isLinkLoss(error.code())) return;
  const uint32_t lastDocument = lastDocumentNumberOf(doGetFNStatus());
  if (documentMemo().documentNumber >= lastDocument) throw Utils::Exception(kDocumentCanceled, L"");
}

void Quen50FiscalPrinter::requireStoredOrCancel(const Utils::Exception& error) {
  try {
    doCheckDocumentPrintResult(error);
  } catch (const Utils::Exception&) {
    cancelFailedDocument();
    throw;
  }
}

void Quen50FiscalPrinter::cancelFailedDocument() {
  try {
    doCancelDocument(true);
  } catch (const Utils::Exception&) {
    // The register keeps the document; the next operation's continue-print
    // step meets it.
  }
}

void Quen50FiscalPrinter::cacheDocumentNumberAndKind() {
  uint32_t number = 0;
  try {
    number = lastDocumentNumberOf(doGetFNStatus());
  } catch (const Utils::Exception& error) {
    if (error.code() != kFnNotFound) throw;
  }
  // The count before the document the record answers for; a document
  // that no operation named is known by this count alone.
  DocumentMemo& kept = documentMemo();
  kept.serialNumber = serialNumber_;
  kept.documentNumber = number;
  kept.closeSent = false;
  if (kept.kind == DocumentKind::None) kept.kind = DocumentKind::Other;
  Logger& log = Logger::instance();
  if (log.isEnabled(kDocumentStepsLogTag, Logger::Info)) {
    log.info(kDocumentStepsLogTag, L"Записываем в кеш номер последнего открытого документа в ФН: %d",
             static_cast<int>(number));
  }
}

DocumentMemo& Quen50FiscalPrinter::documentMemo() {
  if (handle() != nullptr) return static_cast<FiscalPrinterHandle*>(handle())->documentMemo();
  return ownDocumentMemo_;
}

void Quen50FiscalPrinter::takeUpDocumentMemo() {
  DocumentMemo& kept = documentMemo();
  if (serialNumber_.empty() || kept.serialNumber != serialNumber_) kept.startFor(serialNumber_);
}

Utils::Exception Quen50FiscalPrinter::linkLossError(int code) {
  DocumentMemo& kept = documentMemo();
  if (kept.receiptOpen) kept.receiptLeftOpen = true;
  if (kept.serviceOpen) kept.serviceLeftOpen = true;
  if (!kept.closeSent) return Utils::Exception(code, L"");
  // The caller must not take the failure for a receipt that is not there.
  const std::wstring text = FiscalPrinterError(Utils::Exception(code, L"")).description() +
                            L": последний чек мог сохраниться в ФН. Прежде чем пробивать его снова, проверьте, закрыт "
                            L"ли последний документ";
  return Utils::Exception(code, text);
}

bool Quen50FiscalPrinter::cancelReceiptLeftOpen(const Status& status) {
  DocumentMemo& kept = documentMemo();
  if (!kept.receiptLeftOpen) return false;
  kept.receiptLeftOpen = false;
  // Only a receipt still being filled in; a closed one is the storage's.
  if (!isReceipt(openDocumentOf(status)) || (status.availableOperations & AvailableOperation::kCancel) == 0)
    return false;
  Logger::instance().info(kDocumentStepsLogTag, L"Отменяем чек, оставшийся открытым после потери связи с ККТ");
  doCancelDocument(true);
  return true;
}

bool Quen50FiscalPrinter::closeOrCancelServiceDocumentLeftOpen() {
  DocumentMemo& kept = documentMemo();
  kept.serviceLeftOpen = true;
  const Status status = doGetStatusBytes();
  // Nothing of the driver's open: the register closed it exactly when its
  // close went out.
  bool closed = kept.serviceFilled;
  std::optional<Utils::Exception> refusal;
  if (openDocumentOf(status) == DocumentType::kService) {
    if ((status.availableOperations & AvailableOperation::kCancel) == 0) {
      // Closed already; only its printing waits for the continue-print step.
      closed = true;
    } else if (kept.serviceFilled) {
      // Its close never reached the register: the sum is known to be in it.
      try {
        doEndDocument(isElectronic(status, false), false, false, false);
        closed = true;
      } catch (const Utils::Exception& error) {
        if (isLinkLoss(error.code())) throw;
        cancelFailedDocument();
        closed = false;
        refusal = error;
      }
    } else {
      // The script never answered: what the document holds is unknown, and
      // a close would print it without its sum.
      try {
        doCancelDocument(true);
      } catch (const Utils::Exception& error) {
        if (isLinkLoss(error.code())) throw;
      }
      closed = false;
    }
  }
  kept.serviceLeftOpen = kept.serviceOpen = false;
  // The storage never holds the report: the record answers for it.
  if (kept.kind == DocumentKind::XReport) {
    if (closed)
      kept.finish(DocumentKind::XReport);
    else
      kept.pending = true;
  }
  if (refusal) throw *refusal;
  return closed;
}

void Quen50FiscalPrinter::requireServiceDocumentClosedAfterLinkLoss(const Utils::Exception& error) {
  DocumentMemo& kept = documentMemo();
  bool done = false;
  try {
    done = closeOrCancelServiceDocumentLeftOpen();
  } catch (const Utils::Exception& failure) {
    // The register refused the close once the link was back: its own error.
    if (!isLinkLoss(failure.code())) throw;
    // The register cannot be asked yet: the document check asks later.
    throw error;
  }
  try {
    // A cash document is done exactly when the register counted it.
    if (done && (kept.kind == DocumentKind::CashIn || kept.kind == DocumentKind::CashOut))
      done = cashDocumentCounted(kept);
  } catch (const Utils::Exception&) {
    throw error;
  }
  if (!done) throw error;
}

}  // namespace Plix10::FiscalPrinter::Quen
