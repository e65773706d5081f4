/*
 * Checks the tax arithmetic on decimal numbers first, then the same calculation through property
 * lists, where the sum goes in and the tax comes out as doubles. The remaining tests cover
 * repeated parameters and missing ones.
 */
#include "driver/frame/tax_calculation.h"

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;

TEST(TaxCalculation, TaxOfSums) {
  struct Case {
    int type;
    const char* sum;
    const char* tax;
  };
  // The two small sums pin the rounding of halves: 0.15 / 1.2 is 0.125, which becomes 0.13 and
  // leaves 0.02, while 0.03 / 1.2 is 0.025, which becomes 0.03 and leaves nothing. Type 99 matches
  // no case label and so gets the zero rate.
  const Case kCases[] = {
      {LIBPLIX_TAX_VAT20, "100.00", "16.67"},
      {LIBPLIX_TAX_VAT120, "100.00", "16.67"},
      {LIBPLIX_TAX_VAT10, "100.00", "9.09"},
      {LIBPLIX_TAX_VAT110, "100.00", "9.09"},
      {LIBPLIX_TAX_VAT18, "118.00", "18.00"},
      {LIBPLIX_TAX_VAT118, "118.00", "18.00"},
      {LIBPLIX_TAX_VAT5, "105.00", "5.00"},
      {LIBPLIX_TAX_VAT105, "105.00", "5.00"},
      {LIBPLIX_TAX_VAT7, "107.00", "7.00"},
      {LIBPLIX_TAX_VAT107, "107.00", "7.00"},
      {LIBPLIX_TAX_VAT22, "122.00", "22.00"},
      {LIBPLIX_TAX_VAT122, "122.00", "22.00"},
      {LIBPLIX_TAX_VAT20, "0.15", "0.02"},
      {LIBPLIX_TAX_VAT20, "0.03", "0.00"},
      {LIBPLIX_TAX_VAT0, "100.00", "0"},
      {LIBPLIX_TAX_NO, "100.00", "0"},
      {LIBPLIX_TAX_DEPARTMENT, "100.00", "0"},
      {LIBPLIX_TAX_INVALID, "100.00", "0"},
      {99, "100.00", "0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(calculateTaxSum(c.type, Utils::Number(c.sum)), Utils::Number(c.tax)) << c.type << " " << c.sum;
  }
}

TEST(TaxCalculation, OperationReadsMoneyAndAppendsDouble) {
  struct Case {
    int type;
    double sum;
    double tax;
  };
  // The sum 100.004 shows that the input is taken as money before the division. Unrounded, it
  // would give a net of 83.34 and a tax of 16.664 instead of 16.67.
  const Case kCases[] = {{LIBPLIX_TAX_VAT20, 100.0, 16.67},
                         {LIBPLIX_TAX_VAT20, 100.004, 16.67},
                         {LIBPLIX_TAX_VAT18, 118.0, 18.0},
                         {LIBPLIX_TAX_VAT20, 0.15, 0.02},
                         {LIBPLIX_TAX_NO, 100.0, 0.0}};
  for (const Case& c : kCases) {
    // Fresh lists for each case, because utilCalcTax appends to output and a reused list would
    // fail the size check.
    OwnedProperties input, output;
    input.integer(LIBPLIX_PARAM_TAX_TYPE, c.type).real(LIBPLIX_PARAM_SUM, c.sum);
    utilCalcTax(input, output);
    ASSERT_EQ(output.size(), 1u);
    const Utils::Property* tax = output.values[0];
    EXPECT_EQ(tax->id(), LIBPLIX_PARAM_SUM);
    EXPECT_EQ(tax->type(), Utils::Property::TypeDouble);
    EXPECT_TRUE(tax->isPrintable());
    EXPECT_FALSE(tax->isUser());
    EXPECT_DOUBLE_EQ(tax->asDouble(), c.tax) << c.sum;
  }
}

// The first pair alone would give 0, so 16.67 proves that both parameters are taken from their
// last occurrence.
TEST(TaxCalculation, LastOccurrenceCounts) {
  OwnedProperties input, output;
  input.integer(LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_NO).real(LIBPLIX_PARAM_SUM, 5.0);
  input.integer(LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20).real(LIBPLIX_PARAM_SUM, 100.0);
  utilCalcTax(input, output);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_DOUBLE_EQ(output.values[0]->asDouble(), 16.67);
}

TEST(TaxCalculation, MissingParameters) {
  {
    // With both parameters missing, the error names the tax type.
    OwnedProperties input, output;
    EXPECT_DRIVER_ERROR(utilCalcTax(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_TAX_TYPE"));
    EXPECT_TRUE(output.empty());
  }
  {
    OwnedProperties input, output;
    input.real(LIBPLIX_PARAM_SUM, 1.0);
    EXPECT_DRIVER_ERROR(utilCalcTax(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_TAX_TYPE"));
  }
  {
    OwnedProperties input, output;
    input.integer(LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20);
    EXPECT_DRIVER_ERROR(utilCalcTax(input, output), 8, Testing::missingParamText(L"LIBPLIX_PARAM_SUM"));
    EXPECT_TRUE(output.empty());
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
