// The value-added tax contained in a sum, computed without the register.
#pragma once

#include "driver/params/properties.h"
#include "driver/utils/number.h"

namespace Plix10::FiscalPrinter {

// The tax that sum `sum` (tax included) contains at tax type `taxType` (a
// libplix_tax_type value); 0 for types without a rate. Never fails.
Utils::Number calculateTaxSum(int taxType, const Utils::Number& sum);

// Reads LIBPLIX_PARAM_TAX_TYPE and LIBPLIX_PARAM_SUM (money), appends
// LIBPLIX_PARAM_SUM holding the tax as a floating-point value.
void utilCalcTax(const Utils::Properties& input, Utils::Properties& output);

}  // namespace Plix10::FiscalPrinter
