// The process-wide table of parameter names: id -> "LIBPLIX_PARAM_...".
// Filled once, by the first handle's construction, and read-only afterwards:
// lookups take no lock and never add a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Plix10::FiscalPrinter {

// Fills the table when it is empty; does nothing once it holds rows. Also
// hands the name lookup to the driver exceptions, so that a missing
// parameter is named in the error text.
void initPropertyNames();

}  // namespace Plix10::FiscalPrinter

namespace Plix10::Params {

// For an id of the family's range, its name (empty when the id has no row or
// the table is not filled yet); for any other id, the id in decimal.
std::wstring propertyNameAsString(int32_t id);

// The stored name, or null when the id has no row. Never inserts.
const std::wstring* findPropertyName(int32_t id);

// The decimal text of an id as "%d" writes it, kept on the stack: every
// parameter line of the log shows one, and a string for it cost more than
// the rest of the line's making.
class IdDigits {
 public:
  explicit IdDigits(int32_t id);
  std::wstring_view text() const { return std::wstring_view(digits_ + start_, kSize - start_); }

 private:
  static constexpr size_t kSize = 11;  // "-2147483648"
  wchar_t digits_[kSize];
  size_t start_ = kSize;
};

// What propertyNameAsString gives, without copying the name out of the
// table: `digits` (of the same id) stands for an id outside the family's
// range, and must outlive the view.
std::wstring_view propertyNameView(int32_t id, const IdDigits& digits);
// Rows held now: 0 before the fill.
std::size_t propertyNameCount();

}  // namespace Plix10::Params
