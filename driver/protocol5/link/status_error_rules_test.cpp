/*
 * Checks both status rules through tables of inputs and expected error numbers, with no device
 * involved. The fatal table covers single bits, combinations and bits with no entry. The command
 * table pairs codes with open, closed and interrupted documents.
 */
#include "driver/protocol5/link/status_error_rules.h"

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Quen {
namespace {

TEST(StatusErrorRulesTest, LowestFatalBitDecides) {
  struct Case {
    uint32_t fatal;
    int expected;
  };
  // Two bits show the order: 0x02 | 0x08 gives 179, the entry of bit 1. Bits 14, 15, 17 and 31
  // have no error and give 15.
  const Case cases[] = {
      {0, 0},        {0x01, 90},        {0x02 | 0x08, 179}, {0x04, 206},  {0x80, 115},    {0x200, 47},
      {0x1000, 188}, {0x2000, 242},     {0x4000, 15},       {0x8000, 15}, {0x10000, 252}, {0x4000 | 0x10000, 15},
      {0x20000, 15}, {0x80000000u, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fatal);
    EXPECT_EQ(fatalStatusError(c.fatal), c.expected);
  }
}

TEST(StatusErrorRulesTest, CommandRulesByDocumentState) {
  struct Case {
    const char* code;
    uint32_t documentType;
    int expected;
  };
  // For "a1", 0x0005 is open but not interrupted and ends in 12, while 0x0105 adds the bit and
  // gives 175. Types 9, 10 and 17 have no case and give 151.
  const Case cases[] = {
      {"b1", 1, 82},       {"b1", 0, 12},       {"b2", 2, 82},       {"b2", 0, 81},       {"a1", 0, 81},
      {"a1", 0x100, 81},   {"a1", 0x0005, 12},  {"a1", 0x0105, 175}, {"a1", 0x0101, 177}, {"a1", 0x010F, 177},
      {"a1", 0x0106, 32},  {"a1", 0x0107, 173}, {"a1", 0x0110, 173}, {"a1", 0x0108, 174}, {"a1", 0x010B, 176},
      {"a1", 0x0109, 151}, {"a1", 0x010A, 151}, {"a1", 0x0111, 151}, {"bC", 0, 81},       {"bC", 1, 12},
      {"bS", 0, 81},       {"bA", 0, 81},       {"bE", 0, 12},       {"21", 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.documentType));
    EXPECT_EQ(commandStatusError(c.code[0], c.code[1], c.documentType), c.expected);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
