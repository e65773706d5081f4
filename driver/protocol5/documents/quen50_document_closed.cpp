// Whether the last document reached the fiscal storage (or, for the cash
// documents, the register's count), asked after an operation failed: the
// answer comes from the handle's record of the document and the counts the
// register keeps.
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/fn_blocks.h"
#include "driver/protocol5/documents/link_loss.h"
#include "driver/protocol5/documents/open_document.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/status_fields.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kTag = LogCategories::FiscalPrinter;
// The register's counts of the cash documents it closed.
constexpr uint16_t kCashInCountRegister = 0x8001;
constexpr uint16_t kCashOutCountRegister = 0x8003;

}  // namespace

uint32_t Quen50FiscalPrinter::cashDocumentCount(DocumentKind kind) {
  return doReadUserNumberWithScript(kind == DocumentKind::CashIn ? kCashInCountRegister : kCashOutCountRegister)
      .toUInt32();
}

bool Quen50FiscalPrinter::cashDocumentCounted(const DocumentMemo& kept) {
  // Without the count from before the document, no count tells it.
  if (!kept.cashCountKnown) throw documentStateUnknown();
  const uint32_t moved = cashDocumentCount(kept.kind) - kept.cashCount;
  if (moved > 1) throw documentStateUnknown();
  return moved == 1;
}

void Quen50FiscalPrinter::checkDocumentClosed(const Utils::Properties&, Utils::Properties& out,
                                              const Utils::Properties&) {
  DocumentMemo& kept = documentMemo();
  // The link is back: a document a lost link left open is settled first,
  // so that the answer is what the register now holds.
  if (kept.serviceLeftOpen) {
    try {
      closeOrCancelServiceDocumentLeftOpen();
    } catch (const Utils::Exception& error) {
      // A close the register refused cancelled the document: the answer
      // below says it is not there.
      if (isLinkLoss(error.code())) throw;
    }
  }
  const Status status = doGetStatusBytes();
  bool closed = true;
  bool printed = true;
  if ((status.flags & StatusBits::kFiscalFlag) == 0) {
    // A register that is not registered keeps no document numbers.
  } else if (kept.finished) {
    printed = (status.availableOperations & AvailableOperation::kClose) == 0;
  } else if (kept.pending) {
    // The document's close never went out: the storage's count may have
    // moved by the document before it, never by this one.
    closed = printed = false;
  } else if (kept.kind == DocumentKind::CashIn || kept.kind == DocumentKind::CashOut) {
    closed = printed = cashDocumentCounted(kept);
  } else {
    const uint32_t current = lastDocumentNumberOf(doGetFNStatus());
    const uint32_t cached = kept.documentNumber;
    const uint32_t moved = current - cached;
    // A report the storage never holds, or a handle that has made no
    // document: the count tells nothing of it.
    const bool counts = kept.kind != DocumentKind::None && kept.kind != DocumentKind::XReport;
    if (counts && moved == 0) {
      closed = printed = false;
      kept.closeSent = false;
    } else if (counts && moved == 1) {
      printed = (status.availableOperations & AvailableOperation::kClose) == 0;
      kept.receiptOpen = kept.receiptLeftOpen = false;
    } else {
      const std::wstring text =
          cached == 0 ? documentStateUnknownText() +
                            L", кеш не инициализирован(вероятно, открытие документа произошло в другом экземпляре "
                            L"драйвера)"
                      : documentStateUnknownText();
      Logger& log = Logger::instance();
      if (log.isEnabled(kTag, Logger::Error)) {
        log.error(kTag, L"%ls", text.c_str());
        log.error(kTag, L"Текущий номер документа в ФН - %d, предыдущий номер документа в кеше - %d",
                  static_cast<int>(current), static_cast<int>(cached));
      }
      throw documentStateUnknown(text);
    }
  }
  out.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_DOCUMENT_CLOSED, closed));
  out.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_DOCUMENT_PRINTED, printed));
}

}  // namespace Plix10::FiscalPrinter::Quen
