// A register's decimal text field read as a number: anything that is not a
// whole decimal number (an empty or missing field included) reads as 0.
#pragma once

#include <string>

namespace Plix10::FiscalPrinter::Quen {

int decimalOrZero(const std::wstring& text);

}  // namespace Plix10::FiscalPrinter::Quen
