// Translation of a protocol-5 register's result code into a driver error,
// and the texts of the fiscal-storage, network and fiscal-data-operator
// codes that the device reports in its status answers.
#pragma once

#include <span>
#include <string>

namespace Plix10::FiscalPrinter::Quen {

// One row of the translation table. An empty description stands for the
// driver's default text of the error.
struct ErrorMapping {
  int deviceCode;
  int error;
  const wchar_t* description;
};

// The rows, one per device code, as the translation reads them.
std::span<const ErrorMapping> deviceErrorMappings();

// Returns for 0 and 0x3030 (success); throws for every other code: a
// Utils::Exception carrying the device code as extended code, or
// NeedReadExtraInfoException for the codes whose cause is only in the
// device status.
void convertAndThrowError_50(int code);

// "Ошибок нет" for 0, the listed text, else "Неизвестная ошибка".
std::wstring fnErrorText_50(int code);
std::wstring networkErrorText_50(int code);
std::wstring ofdErrorText_50(int code);

}  // namespace Plix10::FiscalPrinter::Quen
