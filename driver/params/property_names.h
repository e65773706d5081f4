// The process-wide table of parameter names: id -> "LIBPLIX_PARAM_...".
// Filled once, by the first handle's construction, and read-only afterwards:
// lookups take no lock and never add a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
// Rows held now: 0 before the fill.
std::size_t propertyNameCount();

}  // namespace Plix10::Params
