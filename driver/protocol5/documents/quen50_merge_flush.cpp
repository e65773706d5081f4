// Equal items printed as one: while merging is on, registration sends every
// item to the fiscal storage at once without printing it and keeps a
// print-only copy; the first payment, total or close prints the copies,
// equal ones merged, and then the texts that were waiting for them.
#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_error.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr char kMergeFlushLogTag[] = "FiscalPrinter";

}  // namespace

bool Quen50FiscalPrinter::isMergingOn() const {
  return receiptState_.mergePositions || settings().MergeReceiptItems != LIBPLIX_MERGE_RECEIPT_NO;
}

void Quen50FiscalPrinter::putReceiptItemToBuffer(const Utils::Properties& in, const Utils::Properties& user) {
  receiptItems_.add(std::make_unique<ReceiptItem>(in, user, ownMarkingTable()));
}

void Quen50FiscalPrinter::flushMergedItemsIfNeeded() {
  if (isMergingOn()) registrationItemsFromBuffer();
}

void Quen50FiscalPrinter::registrationItemsFromBuffer() {
  if (receiptItems_.count() == 0) return;
  receiptItems_.merge(receiptState_.mergePositions || settings().MergeReceiptItems == LIBPLIX_MERGE_RECEIPT_ALL);
  // A failing item leaves the buffer whole: the caller may try again.
  for (int i = 0; i < receiptItems_.count(); ++i) {
    const ReceiptItem& item = *receiptItems_.get(i);
    Utils::Properties scratch;
    try {
      immediatelyRegistration(item.getIn(), scratch, item.getUser(), item.isMerge());
    } catch (...) {
      scratch.reset();
      throw;
    }
    scratch.reset();
  }
  receiptItems_.clear();
  receiptState_.mergePositions = false;

  for (const auto& held : itemQueues_.afterPositionTexts) {
    const auto* text = dynamic_cast<const Receipt::ItemText*>(held.get());
    if (text == nullptr) continue;
    try {
      doPrintText(*text);
    } catch (const Utils::Exception& error) {
      // The items are registered; a text that does not print is not worth
      // failing the receipt for.
      Logger& log = Logger::instance();
      if (log.isEnabled(kMergeFlushLogTag, Logger::Warn)) {
        const std::wstring reason = FiscalPrinterError(error).description();
        log.warn(kMergeFlushLogTag, L"Ошибка печати дополнительных элементов документа после позиций (%ls)",
                 reason.c_str());
      }
      break;
    }
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
