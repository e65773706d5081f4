/*
 * Checks reading, range checking and replacing of bit fields with tables of cases, including the
 * full 32-bit word, the single top bit and fields whose last bit lies below the first.
 */
#include "driver/protocol5/settings/bit_fields.h"

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Quen {
namespace {

TEST(BitFields, ReadCheckAndReplaceAField) {
  struct Case {
    uint32_t word;
    int32_t first, last;
    uint32_t field;
  };
  const Case kReads[] = {
      {0x1234, 4, 7, 3},       {0x1234, 0, 31, 0x1234}, {0xFFFFFFFF, 0, 31, 0xFFFFFFFF},
      {0x80000000, 31, 31, 1}, {0x1234, 7, 4, 0},       {0x00018000, 15, 16, 3},
  };
  for (const auto& c : kReads) EXPECT_EQ(fromBitsValue(c.word, c.first, c.last), c.field) << c.first << ".." << c.last;

  struct Fit {
    uint32_t value;
    int32_t first, last;
    bool valid;
  };
  // Bits 4..7 hold at most 15, a single bit at most 1, and an empty field only 0.
  const Fit kFits[] = {{16, 4, 7, false}, {15, 4, 7, true}, {0xFFFFFFFF, 0, 31, true},
                       {0, 7, 4, true},   {1, 7, 4, false}, {2, 3, 3, false}};
  for (const auto& c : kFits) EXPECT_EQ(ifValidBitsSettings(c.value, c.first, c.last), c.valid) << c.value;

  // Clearing bits 4..7 leaves 0xFF0F, and 5 << 4 adds 0x50.
  EXPECT_EQ(toBitsValue(5, 0xFFFF, 4, 7), 0xFF5Fu);
  EXPECT_EQ(toBitsValue(0, 0xFFFFFFFF, 0, 31), 0u);
  EXPECT_EQ(toBitsValue(1, 0, 31, 31), 0x80000000u);
  // An empty field clears nothing.
  EXPECT_EQ(toBitsValue(0, 0xFF, 7, 4), 0xFFu);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
