/*
 * Pairs an error code with an optional text and picks the text to show only when description() is
 * called; every constructor fills the object's own map of default texts before storing the code.
 */
#include "driver/frame/fiscal_printer_error.h"

#include "driver/frame/error_texts.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

FiscalPrinterError::FiscalPrinterError() {
  initErrorMap();
  init(0, L"Ошибок нет");
}

FiscalPrinterError::FiscalPrinterError(int32_t code) {
  initErrorMap();
  init(code, L"");
}

FiscalPrinterError::FiscalPrinterError(const Utils::Exception& exception) {
  initErrorMap();
  init(exception);
}

void FiscalPrinterError::init(const Utils::Exception& exception) { init(exception.code(), exception.description()); }

void FiscalPrinterError::init(int32_t code, const std::wstring& description) {
  code_ = code;
  description_ = description;
}

void FiscalPrinterError::reset() { init(0, L""); }

std::wstring FiscalPrinterError::description() const {
  if (!description_.empty()) return description_;
  // Uses find because operator[] would insert an empty row for an unknown code, which a const
  // method cannot do.
  auto found = errorMap_.find(code_);
  if (found != errorMap_.end()) return found->second;
  return L"Неизвестная ошибка";
}

void FiscalPrinterError::initErrorMap() {
  if (!errorMap_.empty()) return;
  // Assignment by key: of two rows with one code, the later text stays.
  for (const ErrorText& row : errorTexts()) errorMap_[row.code] = row.text;
}

}  // namespace Plix10::FiscalPrinter
