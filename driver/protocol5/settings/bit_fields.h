// Bit fields inside a register's integer settings: the field first..last
// (both inclusive, counted from bit 0). A field whose last bit lies below its
// first is empty.
#pragma once

#include <cstdint>

namespace Plix10::FiscalPrinter::Quen {

// The field's bits of the word, shifted down to bit 0.
uint32_t fromBitsValue(uint32_t word, int32_t first, int32_t last);
// Whether the value fits the field; toBitsValue does not cut a value that
// does not, so callers ask first.
bool ifValidBitsSettings(uint32_t value, int32_t first, int32_t last);
// The word with the field replaced by the value.
uint32_t toBitsValue(uint32_t value, uint32_t word, int32_t first, int32_t last);

}  // namespace Plix10::FiscalPrinter::Quen
