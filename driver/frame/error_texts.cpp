/*
 * Expands the rows of error_codes.inc into one constant table at compile time and looks codes up
 * in it by binary search. Both public lookups go through find, so they agree on which codes have a
 * row.
 */
#include "driver/frame/error_texts.h"

#include <algorithm>
#include <array>

namespace Plix10::FiscalPrinter {

namespace {

#define PLIX_ERROR_ROW(code, name, text) ErrorText{code, #name, text},
constexpr ErrorText kRows[] = {
#include "driver/frame/error_codes.inc"
};
#undef PLIX_ERROR_ROW

constexpr bool inCodeOrder() {
  for (size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].code >= kRows[i].code) return false;
  return true;
}
// The lookup below is a binary search, so the rows must stay sorted and unique.
static_assert(inCodeOrder(), "error rows must be in strictly rising code order");

const ErrorText* find(int code) {
  const auto* end = std::end(kRows);
  const auto* row =
      std::lower_bound(std::begin(kRows), end, code, [](const ErrorText& r, int c) { return r.code < c; });
  // lower_bound gives the first row not below the code: 280 lands on 401 and fails the equality
  // test, while 604 gives end, which must not be dereferenced.
  return row != end && row->code == code ? row : nullptr;
}

}  // namespace

const wchar_t* const kUnknownErrorText = L"Неизвестная ошибка";

std::span<const ErrorText> errorTexts() { return {kRows, std::size(kRows)}; }

std::wstring defaultErrorText(int code) {
  const ErrorText* row = find(code);
  return row ? row->text : kUnknownErrorText;
}

bool hasErrorText(int code) { return find(code) != nullptr; }

}  // namespace Plix10::FiscalPrinter
