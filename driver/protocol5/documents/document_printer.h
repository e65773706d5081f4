// What the document steps print with: one queued item, a part of the
// register's cliché, the caller's additional header and footer lines. The
// device object prints through one of these, so that the order of what a
// document prints can be checked without the printing itself.
#pragma once

#include "driver/frame/receipt_items.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class DocumentPrinter {
 public:
  virtual ~DocumentPrinter() = default;
  // Items of the kinds text, barcode, picture and script; the steps drop
  // the others before they get here.
  virtual void printItem(const Receipt::Item& item) = 0;
  // 2: the part above a document's content; 1: the part after it.
  virtual void printCliche(int part) = 0;
  virtual bool hasHeaderLines() = 0;
  virtual bool hasFooterLines() = 0;
  virtual void printHeaderLines() = 0;
  virtual void printFooterLines() = 0;
};

// Prints on the register through the device's printing members.
class Quen50DocumentPrinter : public DocumentPrinter {
 public:
  explicit Quen50DocumentPrinter(Quen50FiscalPrinter& device) : device_(device) {}

  void printItem(const Receipt::Item& item) override;
  void printCliche(int part) override;
  bool hasHeaderLines() override;
  bool hasFooterLines() override;
  void printHeaderLines() override;
  void printFooterLines() override;

 private:
  Quen50FiscalPrinter& device_;
};

}  // namespace Plix10::FiscalPrinter::Quen
