// The correction receipt: the members every format version shares, the basis
// of the correction, and under FFD 1.05 the VAT sums in place of positions.
#include <map>

#include <tinyxml2.h>

#include "addin1c/component/document_steps.h"
#include "addin1c/component/method_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/correction_data.h"
#include "addin1c/errors.h"
#include "addin1c/number.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/party_conversions.h"
#include "addin1c/text_conversions.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// The task type of a correction kind; empty for a kind the version lacks.
const char* correctionType(int kind, int ffdVersion) {
  bool returnsToo = ffdVersion > LIBPLIX_FFD_1_0_5;
  switch (kind) {
    case 1:
      return "sellCorrection";
    case 2:
      return returnsToo ? "sellReturnCorrection" : "";
    case 3:
      return "buyCorrection";
    case 4:
      return returnsToo ? "buyReturnCorrection" : "";
    default:
      return "";
  }
}

// The driver's tax type for the calculation of a VAT amount; 0 for a rate
// that has none.
int calculationTaxType(const std::string& rate) {
  static const std::pair<const char*, int> kTypes[] = {{"18", LIBPLIX_TAX_VAT18}, {"18/118", LIBPLIX_TAX_VAT118},
                                                       {"20", LIBPLIX_TAX_VAT20}, {"20/120", LIBPLIX_TAX_VAT120},
                                                       {"10", LIBPLIX_TAX_VAT10}, {"10/110", LIBPLIX_TAX_VAT110}};
  for (const auto& [text, type] : kTypes)
    if (rate == text) return type;
  return 0;
}

// The 18 % rates are summed with the 20 % ones that replaced them.
std::string taxKey(const std::string& rate) {
  if (rate == "18") return "20";
  if (rate == "18/118") return "20/120";
  return rate;
}

}  // namespace

DocumentOutputs Plix1C::processCorrection(const Device& device, bool electronically,
                                          const tinyxml2::XMLElement* parameters, const tinyxml2::XMLElement* positions,
                                          const tinyxml2::XMLElement* payments) {
  // The version first: what the package may hold depends on it.
  fnQuery(lib(), device.handle, LIBPLIX_FNDT_FFD_VERSIONS);
  int ffdVersion = lib().getParamInt(device.handle, LIBPLIX_PARAM_FFD_VERSION);

  Json::Value task(Json::objectValue);
  int kind = Utils::toInteger<int>(safeAttribute(parameters, "OperationType", ""), nullptr);
  std::string type = correctionType(kind, ffdVersion);
  if (type.empty())
    throw Errors::RegularErrorException(LIBPLIX_ERROR_INVALID_RECEIPT_TYPE, L"Тип чека не поддерживается");
  task["type"] = type;
  writeReceiptFlags(task, parameters, electronically);
  addCorrectionDataToJson(task, parameters->FirstChildElement("CorrectionData"));
  writeSalesNotice(task, parameters);
  // Not checked against the registration: a correction may mend a receipt
  // made under a system the register no longer has.
  std::string taxation = safeAttribute(parameters, "TaxationSystem", "");
  if (!taxation.empty())
    setJsonValue(task, "taxationType", taxationTypeToJson(Utils::toInteger<int>(taxation, nullptr)));
  setJsonValue(task, "operator", operatorToJson(parameters));

  if (ffdVersion == LIBPLIX_FFD_1_0_5)
    processCorrection105(device, task, positions);
  else if (ffdVersion == LIBPLIX_FFD_1_2)
    processCorrection120(device, task, parameters, positions);
  else
    processCorrection110(device, task, parameters, positions);

  writePayments(task, payments);
  return runDocument(lib(), device.handle, task);
}

void Plix1C::processCorrection105(const Device& device, Json::Value& task, const tinyxml2::XMLElement* positions) {
  std::map<std::string, Utils::Number> taxes;
  for (const char* key : {"0", "10", "10/110", "20", "20/120", "none"}) taxes[key] = Utils::Number(0);
  for (const auto* e = positions->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::string(e->Name()) != "FiscalString") continue;
    std::string rate = safeAttribute(e, "VATRate", "none");
    std::string vatAmount = safeAttribute(e, "VATAmount", "");
    if (vatAmount.empty()) {
      Utils::Number amount(safeAttribute(e, "AmountWithDiscount", "0.0"));
      if (rate == "0" || rate == "none") {
        // These entries carry the turnover itself.
        vatAmount = amount.toString();
      } else {
        // A rate without a tax type reaches the calculation without one,
        // and the driver refuses it.
        if (int taxType = calculationTaxType(rate)) lib().setParam(device.handle, LIBPLIX_PARAM_TAX_TYPE, taxType);
        lib().setParam(device.handle, LIBPLIX_PARAM_SUM, amount.toDouble());
        lib().utilCalcTax(device.handle, true);
        vatAmount = Utils::wstrToUtf8(lib().getParamStr(device.handle, LIBPLIX_PARAM_SUM));
      }
    }
    Utils::Number& sum = taxes[taxKey(rate)];
    sum += Utils::Number(vatAmount);
  }
  Json::Value& list = task["taxes"];
  list = Json::Value(Json::arrayValue);
  for (const auto& [key, sum] : taxes) list.append(formTax(key, sum));
}

}  // namespace Quen::Component1C::FiscalPrinter
