/*
 * Computes the tax already contained in a sum: the sum is divided back to its net amount, the net
 * is rounded to hundredths, and the tax is what remains. utilCalcTax wraps this for property lists
 * and checks its inputs before appending the result.
 */
#include "driver/frame/tax_calculation.h"

#include <memory>

#include "driver/frame/operation_inputs.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {

using namespace Plix10::Params;

namespace {

// The rate in percent; a calculated rate (20/120) is the same rate, because
// the sum always includes the tax.
int taxRate(int taxType) {
  switch (taxType) {
    case LIBPLIX_TAX_VAT18:
    case LIBPLIX_TAX_VAT118:
      return 18;
    case LIBPLIX_TAX_VAT10:
    case LIBPLIX_TAX_VAT110:
      return 10;
    case LIBPLIX_TAX_VAT20:
    case LIBPLIX_TAX_VAT120:
      return 20;
    case LIBPLIX_TAX_VAT5:
    case LIBPLIX_TAX_VAT105:
      return 5;
    case LIBPLIX_TAX_VAT7:
    case LIBPLIX_TAX_VAT107:
      return 7;
    case LIBPLIX_TAX_VAT22:
    case LIBPLIX_TAX_VAT122:
      return 22;
    default:
      return 0;
  }
}

}  // namespace

Utils::Number calculateTaxSum(int taxType, const Utils::Number& sum) {
  if (taxType == LIBPLIX_TAX_VAT0 || taxType == LIBPLIX_TAX_NO) return Utils::Number(0);
  const Utils::Number k = Utils::Number(1) + Utils::Number(taxRate(taxType)) / Utils::Number(100);
  // Rounding the net rather than the tax keeps net plus tax equal to the sum: 100.00 at 20% gives
  // 83.33 and 16.67, and 0.03 gives 0.03 and 0.00.
  const Utils::Number net = (sum / k).round(2);
  return sum - net;
}

void utilCalcTax(const Utils::Properties& input, Utils::Properties& output) {
  const Utils::Property* taxType = lastParam(input, LIBPLIX_PARAM_TAX_TYPE);
  const Utils::Property* sum = lastParam(input, LIBPLIX_PARAM_SUM);
  // The tax type is checked first, so it is the one named when both are missing. Nothing has been
  // appended to output at this point.
  if (!taxType) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_TAX_TYPE);
  if (!sum) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_SUM);
  const int type = static_cast<int>(taxType->asInteger());
  const Utils::Number tax = calculateTaxSum(type, sum->asMoney());
  output.append(std::make_unique<Utils::DoubleProperty>(LIBPLIX_PARAM_SUM, tax.toDouble()));
}

}  // namespace Plix10::FiscalPrinter
