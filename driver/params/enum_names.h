// The process-wide table of enumeration names: (parameter id, value) ->
// "LIBPLIX_...". Filled once, right after the parameter names, and read-only
// afterwards: lookups take no lock and never add an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Plix10::FiscalPrinter {

// Fills the table when it is empty; does nothing once it holds an id.
void initEnumNames();

}  // namespace Plix10::FiscalPrinter

namespace Plix10::Params {

// Whether the id has any named value.
bool hasEnumNames(int32_t paramId);
// The name stored for the pair, or null. Never inserts.
const std::wstring* findEnumName(int32_t paramId, int32_t value);

// What the table holds now (0 before the fill).
std::size_t enumNameIdCount();
std::size_t enumNameRowCount();

}  // namespace Plix10::Params
