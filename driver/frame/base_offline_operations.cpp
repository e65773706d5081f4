// The base device's operations that need no register: each is one call of
// its own unit, so every device class answers them the same way, also
// before the connection is open.
#include <cstdlib>

#include "driver/frame/base_fiscal_printer.h"
#include "driver/frame/container_versions.h"
#include "driver/frame/nomenclature.h"
#include "driver/frame/settings_mapping.h"
#include "driver/frame/tag_value_conversion.h"
#include "driver/frame/tax_calculation.h"
#include "driver/frame/tlv_forming.h"

namespace Plix10::FiscalPrinter {

Utils::Number BaseFiscalPrinter::calculateTaxSum(int taxType, const Utils::Number& sum) const {
  return ::Plix10::FiscalPrinter::calculateTaxSum(taxType, sum);
}

void BaseFiscalPrinter::utilCalcTax(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  ::Plix10::FiscalPrinter::utilCalcTax(in, out);
}

void BaseFiscalPrinter::formTLV(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  ::Plix10::FiscalPrinter::formTLV(in, out, getAttributesEncoding());
}

void BaseFiscalPrinter::formNomenclature(const Utils::Properties& in, Utils::Properties& out,
                                         const Utils::Properties&) {
  ::Plix10::FiscalPrinter::formNomenclature(in, out);
}

void BaseFiscalPrinter::tagInfo(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  ::Plix10::FiscalPrinter::tagInfo(in, out);
}

void BaseFiscalPrinter::utilConvertTagValue(const Utils::Properties& in, Utils::Properties& out,
                                            const Utils::Properties&) {
  ::Plix10::FiscalPrinter::utilConvertTagValue(in, out);
}

void BaseFiscalPrinter::utilContainerVersions(const Utils::Properties& in, Utils::Properties& out,
                                              const Utils::Properties&) {
  ::Plix10::FiscalPrinter::utilContainerVersions(in, out);
}

void BaseFiscalPrinter::getSettingMapping(const Utils::Properties& in, Utils::Properties& out,
                                          const Utils::Properties&) {
  SettingMappingDevice device;
  device.getGuiParameters = [this] { return reinterpret_cast<const char*>(getGuiParameters()); };
  // The pattern text is allocated anew for each caller, who frees it.
  device.getGuiPatternQueries = [this] { return getGuiPatternQueries(); };
  device.libraryPath = settings().LibraryPath;
  ::Plix10::FiscalPrinter::getSettingMapping(in, out, device);
}

}  // namespace Plix10::FiscalPrinter
