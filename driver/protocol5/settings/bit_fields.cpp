#include "driver/protocol5/settings/bit_fields.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// A field as wide as the word gives all ones, without a shift by 32.
uint32_t maskOf(int32_t first, int32_t last) {
  uint32_t mask = 0;
  for (int32_t i = 0; i <= last - first && i < 32; ++i) mask |= 1u << i;
  return mask;
}

// Shifts of 32 or more, or by a negative count, are undefined in C++.
uint32_t shiftedRight(uint32_t word, int32_t count) { return count >= 0 && count < 32 ? word >> count : 0; }
uint32_t shiftedLeft(uint32_t word, int32_t count) { return count >= 0 && count < 32 ? word << count : 0; }

}  // namespace

uint32_t fromBitsValue(uint32_t word, int32_t first, int32_t last) {
  if (last < first) return 0;
  return shiftedRight(word, first) & maskOf(first, last);
}

bool ifValidBitsSettings(uint32_t value, int32_t first, int32_t last) {
  if (last < first) return value == 0;
  return value <= maskOf(first, last);
}

uint32_t toBitsValue(uint32_t value, uint32_t word, int32_t first, int32_t last) {
  if (last >= first) word &= ~shiftedLeft(maskOf(first, last), first);
  return word | shiftedLeft(value, first);
}

}  // namespace Plix10::FiscalPrinter::Quen
