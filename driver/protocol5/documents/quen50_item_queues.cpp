// The queues of items held back for the next document, and the opening and
// closing content the driver prints around a document itself: the register's
// cliché, the caller's additional lines and the queued items, in a fixed
// order. Opening content that fails stops the document; closing content
// never fails a document the register has already closed.
#include "driver/frame/fiscal_printer_error.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr char kItemQueuesLogTag[] = "FiscalPrinter";
constexpr int kOpeningPart = 2;
constexpr int kClosingPart = 1;

// The error's own text, or its code's default text when it has none.
std::wstring describeItemQueueError(const Utils::Exception& error) {
  return error.description().empty() ? FiscalPrinterError(error.code()).description() : error.description();
}

[[noreturn]] void throwOpeningFailure(const Utils::Exception& error) {
  throw Utils::Exception(error.code(),
                         L"Ошибка при печати дополнительного клише (" + describeItemQueueError(error) + L")");
}

void warn(const wchar_t* format, const Utils::Exception& error) {
  Logger& log = Logger::instance();
  if (log.isEnabled(kItemQueuesLogTag, Logger::Level::Warn))
    log.warn(kItemQueuesLogTag, format, describeItemQueueError(error).c_str());
}

bool printable(const Receipt::Item& item) {
  switch (item.kind()) {
    case Receipt::Item::Text:
    case Receipt::Item::Barcode:
    case Receipt::Item::Picture:
    case Receipt::Item::Script:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Quen50FiscalPrinter::hasPreDocumentItems() { return documentPrinter_->hasHeaderLines() || isNeedPreItems(); }

bool Quen50FiscalPrinter::hasPostDocumentItems() { return documentPrinter_->hasFooterLines() || isNeedPostItems(); }

void Quen50FiscalPrinter::clearPrePostItems() {
  clearPreItems();
  clearPostItems();
}

void Quen50FiscalPrinter::clearAllItemQueues() {
  clearPrePostItems();
  clearOverlayBarcodeText();
  clearAfterPositionTextItems();
}

void Quen50FiscalPrinter::printPreItemsFull(bool printItems) {
  bool clicheDone = false;
  if (documentPrinter_->hasHeaderLines()) clicheDone = doPrintPreCliche(true);
  if (printItems) doPrintPreItems(!clicheDone);
}

bool Quen50FiscalPrinter::doPrintPreCliche(bool printCliche) {
  try {
    if (printCliche) documentPrinter_->printCliche(kOpeningPart);
    documentPrinter_->printHeaderLines();
  } catch (const Utils::Exception& error) {
    throwOpeningFailure(error);
  }
  return printCliche;
}

bool Quen50FiscalPrinter::doPrintPreItems(bool printCliche) {
  bool printed = false;
  try {
    if (printCliche && isNeedPreItems()) {
      documentPrinter_->printCliche(kOpeningPart);
      printed = true;
    }
    for (const auto& item : itemQueues_.preItems) {
      if (printable(*item)) documentPrinter_->printItem(*item);
    }
  } catch (const Utils::Exception& error) {
    clearPreItems();
    throwOpeningFailure(error);
  }
  clearPreItems();
  return printed;
}

void Quen50FiscalPrinter::printPostItemsFull(bool printItems) {
  bool clicheDone = false;
  if (printItems) clicheDone = doPrintPostItems(!documentPrinter_->hasFooterLines());
  if (documentPrinter_->hasFooterLines()) doPrintPostCliche(!clicheDone);
}

bool Quen50FiscalPrinter::printClosingPart() {
  try {
    documentPrinter_->printCliche(kClosingPart);
    return true;
  } catch (const Utils::Exception& error) {
    warn(L"Ошибка печати нижней части клише (%ls)", error);
    return false;
  }
}

bool Quen50FiscalPrinter::doPrintPostItems(bool printCliche) {
  // The queue is emptied whatever happens: its items belong to the
  // document that has just closed.
  struct ClearOnExit {
    Quen50FiscalPrinter& device;
    ~ClearOnExit() { device.clearPostItems(); }
  } clear{*this};
  for (const auto& item : itemQueues_.postItems) {
    if (!printable(*item)) continue;
    try {
      documentPrinter_->printItem(*item);
    } catch (...) {
      // The document is closed; one item that does not print must not
      // stop the others.
    }
  }
  return printCliche && printClosingPart();
}

bool Quen50FiscalPrinter::doPrintPostCliche(bool printCliche) {
  try {
    documentPrinter_->printFooterLines();
  } catch (const Utils::Exception& error) {
    warn(L"Ошибка печати нижней части дополнительного клише (%ls)", error);
  }
  return printCliche && printClosingPart();
}

}  // namespace Plix10::FiscalPrinter::Quen
