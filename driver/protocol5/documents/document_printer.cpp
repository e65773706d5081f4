/*
 * Forwards each printing request of the document steps to the device object, which it holds by
 * reference and which must therefore outlive it.
 */
#include "driver/protocol5/documents/document_printer.h"

#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

void Quen50DocumentPrinter::printItem(const Receipt::Item& item) {
  // The kind decides the downcast, and static_cast checks nothing at run time, so an item's kind()
  // must match its real class.
  switch (item.kind()) {
    case Receipt::Item::Text:
      device_.doPrintText(static_cast<const Receipt::ItemText&>(item));
      return;
    case Receipt::Item::Barcode:
      device_.doPrintBarcode(static_cast<const Receipt::ItemBarcode&>(item));
      return;
    case Receipt::Item::Picture:
      device_.doPrintPicture(static_cast<const Receipt::ItemPicture&>(item));
      return;
    case Receipt::Item::Script: {
      const auto& script = static_cast<const Receipt::ItemScript&>(item);
      device_.doRunUserScript(script.id(), script.params(), -1);
      return;
    }
    // Items of other kinds are dropped silently, without an error.
    default:
      return;
  }
}

void Quen50DocumentPrinter::printCliche(int part) { device_.doPrintCliche(part); }

bool Quen50DocumentPrinter::hasHeaderLines() { return device_.hasAdditionalHeaderLines(); }

bool Quen50DocumentPrinter::hasFooterLines() { return device_.hasAdditionalFooterLines(); }

// The lines are fetched from the device at the moment of printing, and no check for their presence
// is made here; hasHeaderLines() answers that separately.
void Quen50DocumentPrinter::printHeaderLines() { device_.doPrintAdditionalCliche(device_.additionalHeaderLines()); }

void Quen50DocumentPrinter::printFooterLines() { device_.doPrintAdditionalCliche(device_.additionalFooterLines()); }

}  // namespace Plix10::FiscalPrinter::Quen
