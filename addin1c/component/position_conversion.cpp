// The fiscal and the text line of a 1C document as items of the driver's
// task, with the register's clock that the 18 % rule needs.
#include <tinyxml2.h>

#include "addin1c/agent_data_conversion.h"
#include "addin1c/component/method_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/device_settings.h"
#include "addin1c/industry_data_conversion.h"
#include "addin1c/marking_code_conversion.h"
#include "addin1c/number.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/product_code_conversion.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// 2018-12-31T23:59:59 on the driver's scale: from 2019 on a zero VAT at
// 18 % is the register's own calculation, because the rate became 20 %.
constexpr int kLastSecondOf2018 = 1546300799;
// Format version codes from 1.2 on.
constexpr int kFfd12 = 120;

// "7x" reads as 7, and "abc" or an empty text as 0, so a 0 here can also mean that no number was
// given.
int integerOf(const std::string& text) { return Utils::toInteger<int>(text, nullptr); }

Json::Value decimalOf(const Utils::Number& number) { return Json::Value(number.toDouble()); }

// The two texts are joined unchecked: 1 and 2 give "1/2", an element without attributes gives "/",
// and no element gives an empty text.
std::string fractionalQuantityOf(const tinyxml2::XMLElement* fiscalString) {
  const auto* fraction = fiscalString->FirstChildElement("FractionalQuantity");
  if (!fraction) return {};
  return safeAttribute(fraction, "Numerator", "") + "/" + safeAttribute(fraction, "Denominator", "");
}

// The answer lands in the handle's parameters, so the read has to follow its query directly.
int ffdVersion(Plix10Library& lib, void* handle) {
  fnQuery(lib, handle, LIBPLIX_FNDT_FFD_VERSIONS);
  return lib.getParamInt(handle, LIBPLIX_PARAM_FFD_VERSION);
}

}  // namespace

int Plix1C::getCurrentTime(void* handle) {
  query(lib(), handle, LIBPLIX_DT_DATE_TIME);
  return lib().getParamInt(handle, LIBPLIX_PARAM_DATE_TIME);
}

// fiscalString may be null: the item then holds the basic members alone. An exception from the
// driver or from a conversion leaves without an item.
Json::Value Plix1C::formFiscalString(const Device& device, const std::string& name, const std::string& quantity,
                                     const std::string& price, const std::string& amount, const std::string& discount,
                                     const std::string& vatRate, const std::string& vatAmount, int department,
                                     const tinyxml2::XMLElement* fiscalString) {
  const Utils::Number quantityNumber(quantity), priceNumber(price), amountNumber(amount), discountNumber(discount),
      vatAmountNumber(vatAmount);
  Json::Value item;
  item["type"] = "position";
  setJsonValue(item, "name", name);
  item["price"] = decimalOf(priceNumber);
  item["quantity"] = decimalOf(quantityNumber);
  item["amount"] = decimalOf(amountNumber);
  item["infoDiscountAmount"] = decimalOf(discountNumber);
  item["department"] = department;
  item["tax"]["type"] = taxToJson(vatRate);
  item["tax"]["sum"] = decimalOf(vatAmountNumber);

  // A VAT text that is no number is not zero here: only a stated zero asks
  // the register to calculate.
  if (vatAmountNumber.isZero() && (vatRate == "18" || vatRate == "18/118")) {
    // The clock is asked for here alone, so other rates and stated amounts cost no query.
    // 1546300799 still keeps the zero; 1546300800 starts the calculation.
    if (getCurrentTime(device.handle) > kLastSecondOf2018) {
      lib().setParam(device.handle, LIBPLIX_PARAM_TAX_TYPE,
                     static_cast<int>(vatRate == "18" ? LIBPLIX_TAX_VAT18 : LIBPLIX_TAX_VAT118));
      // The same parameter carries the amount in and the tax out, so it is set before the
      // calculation and read after it.
      lib().setParam(device.handle, LIBPLIX_PARAM_SUM, amountNumber.toDouble());
      lib().utilCalcTax(device.handle, true);
      item["tax"]["sum"] = lib().getParamDouble(device.handle, LIBPLIX_PARAM_SUM);
    }
  }
  // Returning here also spares a position without an element the format version query.
  if (!fiscalString) return item;

  // setJsonValue writes nothing for an empty value, so a bare element gets neither agent nor
  // supplier member.
  setJsonValue(item, "agentInfo",
               agentDataToJson(fiscalString->FirstChildElement("AgentData"),
                               safeAttribute(fiscalString, "CalculationAgent", "")));
  setJsonValue(item, "supplierInfo", purveyorDataToJson(fiscalString->FirstChildElement("VendorData")));
  // Codes below 1 name no method; the lowest integer must not reach the
  // table's index arithmetic either.
  const int paymentMethod = integerOf(safeAttribute(fiscalString, "PaymentMethod", ""));
  // A code above the table, such as 8, converts to nothing and leaves the member out.
  if (paymentMethod >= 1) setJsonValue(item, "paymentMethod", signCalculationMethodToJson(paymentMethod));
  setJsonValue(item, "paymentObject",
               signCalculationObjectToJson(integerOf(safeAttribute(fiscalString, "CalculationSubject", ""))));
  setJsonValue(item, "additionalAttribute", safeAttribute(fiscalString, "AdditionalAttribute", ""));
  // Assigned directly, so that false is written too.
  item["additionalAttributePrint"] = deviceSettingIsSet(device.settings, "PrintPositionAdditionalAttribute");
  setJsonValue(item, "countryCode", safeAttribute(fiscalString, "CountryOfOrigin", ""));
  setJsonValue(item, "customsDeclaration", safeAttribute(fiscalString, "CustomsDeclaration", ""));
  setJsonValue(item, "industryInfo", industriesDataToJson(fiscalString->FirstChildElement("IndustryAttribute")));

  // Asked once and used by both code blocks below.
  const bool ffd12 = ffdVersion(lib(), device.handle) >= kFfd12;
  // An empty "MarkingCode" still marks the position: it is the attribute
  // that counts, not its text.
  if (const char* markingCode = fiscalString->Attribute("MarkingCode")) {
    if (ffd12) {
      std::string fraction = fractionalQuantityOf(fiscalString);
      // The code must already have been checked on this handle; an unknown one ends the position
      // with error 420.
      item["imcParams"] = markingCodeToJson(markingCodes(device.handle).get(markingCode), fraction);
    } else {
      Json::Value code;
      code["type"] = "other";
      setJsonValue(code, "mark", std::string(markingCode));
      item["markingCode"] = code;
    }
  }
  if (const auto* goodCodeData = fiscalString->FirstChildElement("GoodCodeData")) {
    // Before 1.2 the call writes into the item itself and may replace the "markingCode" set above,
    // so this block has to come after it.
    if (ffd12)
      setJsonValue(item, "productCodes", productCodeToJson(goodCodeData));
    else
      productCodeToJson(item, goodCodeData);
  }
  std::string excise = safeAttribute(fiscalString, "ExciseAmount", "");
  if (!excise.empty()) item["exciseSum"] = decimalOf(Utils::Number(excise));
  std::string measure = safeAttribute(fiscalString, "MeasureOfQuantity", "");
  // An empty text alone is skipped: a stated "0" is written as 0.
  if (!measure.empty()) item["measurementUnit"] = integerOf(measure);
  return item;
}

// The text is not trimmed, and an empty one leaves just the type.
Json::Value Plix1C::formNonFiscalString(const std::string& text) {
  Json::Value item;
  item["type"] = "text";
  setJsonValue(item, "text", text);
  return item;
}

}  // namespace Quen::Component1C::FiscalPrinter
