#include <string>
#include <vector>

#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kInvalidParam = 13;

int hexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

[[noreturn]] void invalidGuid() {
  // The second letter is a Latin "e": callers know the message as it is.
  throw Utils::Exception(kInvalidParam, L"Нeкорректное значение параметра LIBPLIX_PARAM_GUID");
}

}  // namespace

// Braces, dashes and spaces are decoration of the usual GUID forms; the
// byte count is left to the command that carries the GUID.
Utils::CmdBuf Quen50FiscalPrinter::guidToArray(const std::wstring& text) {
  std::wstring digits;
  for (wchar_t c : text) {
    if (c != L'{' && c != L'}' && c != L'-' && c != L' ') digits.push_back(c);
  }
  if (digits.size() % 2 != 0) invalidGuid();
  std::vector<uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = hexDigit(digits[i]);
    const int low = hexDigit(digits[i + 1]);
    if (high < 0 || low < 0) invalidGuid();
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return Utils::CmdBuf(bytes);
}

}  // namespace Plix10::FiscalPrinter::Quen
