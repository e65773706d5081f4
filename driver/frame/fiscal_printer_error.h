// One error of the driver: a code of the C interface's numbering and a
// description. A record without a text of its own answers with its code's
// default text, or "Неизвестная ошибка" for a code that has none.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Plix10::Utils {
class Exception;
}

namespace Plix10::FiscalPrinter {

class FiscalPrinterError {
 public:
  FiscalPrinterError();  // code 0, "Ошибок нет"
  explicit FiscalPrinterError(int32_t code);
  explicit FiscalPrinterError(const Utils::Exception& exception);
  virtual ~FiscalPrinterError() = default;
  FiscalPrinterError(const FiscalPrinterError&) = default;
  FiscalPrinterError& operator=(const FiscalPrinterError&) = default;

  void init(const Utils::Exception& exception);
  void init(int32_t code, const std::wstring& description);
  void reset();  // code 0, empty description; the map stays

  int32_t code() const { return code_; }
  // The stored text, else the code's default text, worked out on each call.
  std::wstring description() const;

  void initErrorMap();  // does nothing once the map holds entries
  size_t errorMapSize() const { return errorMap_.size(); }

 private:
  int32_t code_ = 0;
  std::wstring description_;
  std::map<int32_t, std::wstring> errorMap_;
};

}  // namespace Plix10::FiscalPrinter
