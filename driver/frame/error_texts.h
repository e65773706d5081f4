// Default texts of the driver error codes. An error that carries no
// description of its own is reported with its code's text from this table.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace Plix10::FiscalPrinter {

struct ErrorText {
  int code;
  const char* constantName;  // the C interface's name of the code
  const wchar_t* text;
};

// Every row of the table, in code order. Built at compile time, so it is
// complete before any handle exists and needs no lock.
std::span<const ErrorText> errorTexts();

// The text of a code without a row ("Неизвестная ошибка", the text of 15).
extern const wchar_t* const kUnknownErrorText;

// The code's default text; a code without a row gives kUnknownErrorText.
std::wstring defaultErrorText(int code);
// True when the code has a row of its own.
bool hasErrorText(int code);

}  // namespace Plix10::FiscalPrinter
