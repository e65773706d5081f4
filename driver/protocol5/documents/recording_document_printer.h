// A document printer for tests: it prints nothing and writes down what it
// was asked to print, in order ("PE 2", "header", "text:<text>",
// "barcode:<code>", "picture", "script:<id>", "footer", "PE 1"), and fails
// where a test tells it to.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/protocol5/documents/document_printer.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen::Testing {

struct PrintRecord {
  std::vector<std::string> printed;
  bool headerLines = false;
  bool footerLines = false;
  // What fails, by the name it would be recorded under; the failure is a
  // driver error with code 44 and the description "нет бумаги".
  std::set<std::string> failing;
};

class RecordingDocumentPrinter : public DocumentPrinter {
 public:
  explicit RecordingDocumentPrinter(std::shared_ptr<PrintRecord> record) : record_(std::move(record)) {}

  void printItem(const Receipt::Item& item) override { print(nameOf(item)); }
  void printCliche(int part) override { print("PE " + std::to_string(part)); }
  bool hasHeaderLines() override { return record_->headerLines; }
  bool hasFooterLines() override { return record_->footerLines; }
  void printHeaderLines() override { print("header"); }
  void printFooterLines() override { print("footer"); }

  static std::string nameOf(const Receipt::Item& item) {
    switch (item.kind()) {
      case Receipt::Item::Text:
        return "text:" + Utils::Encodings::wstr_to_utf8(static_cast<const Receipt::ItemText&>(item).getText());
      case Receipt::Item::Barcode:
        return "barcode:" + Utils::Encodings::wstr_to_utf8(static_cast<const Receipt::ItemBarcode&>(item).getBarcode());
      case Receipt::Item::Picture:
        return "picture";
      case Receipt::Item::Script:
        return "script:" + static_cast<const Receipt::ItemScript&>(item).id();
      default:
        return "kind " + std::to_string(item.kind());
    }
  }

 private:
  void print(const std::string& name) {
    if (record_->failing.count(name) != 0) throw Utils::Exception(44, L"нет бумаги");
    record_->printed.push_back(name);
  }

  std::shared_ptr<PrintRecord> record_;
};

inline std::unique_ptr<Receipt::Item> textItem(const std::wstring& text) {
  auto item = std::make_unique<Receipt::ItemText>();
  item->setText(text);
  return item;
}
inline std::unique_ptr<Receipt::Item> barcodeItem(const std::wstring& code) {
  auto item = std::make_unique<Receipt::ItemBarcode>();
  item->setBarcode(code);
  return item;
}

}  // namespace Plix10::FiscalPrinter::Quen::Testing
