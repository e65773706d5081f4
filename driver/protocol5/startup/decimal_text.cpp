/*
 * Builds the number digit by digit and applies the sign last, so "-12" gives -12 and "12a" gives
 * 0.
 */
#include "driver/protocol5/startup/decimal_text.h"

#include <climits>

namespace Plix10::FiscalPrinter::Quen {

int decimalOrZero(const std::wstring& text) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == L'-';
  if (negative) at = 1;
  if (at == text.size()) return 0;
  long long value = 0;
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + (c - L'0');
    // Checked after each digit, so the long long cannot overflow however long the text is.
    if (value > INT_MAX) return 0;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace Plix10::FiscalPrinter::Quen
