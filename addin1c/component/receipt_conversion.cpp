// The receipt: one task built from the 1C package, run on the device, and
// the fiscal numbers of its result.
#include <tinyxml2.h>

#include "addin1c/component/document_blocks.h"
#include "addin1c/component/document_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/errors.h"
#include "addin1c/industry_data_conversion.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/party_conversions.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Null stands for an unknown code. A missing or non-numeric OperationType reads as 0 and so ends
// up here too.
const char* receiptType(int kind) {
  switch (kind) {
    case 1:
      return "sell";
    case 2:
      return "sellReturn";
    case 3:
      return "buy";
    case 4:
      return "buyReturn";
    default:
      return nullptr;
  }
}

// The bit of a taxation code in the register's tag 1062: its remainder
// modulo 32 counted from 0 to 31, so that no code shifts by a negative count.
unsigned taxationBit(int code) { return static_cast<unsigned>(((code % 32) + 32) % 32); }

// Refuses a code whose bit is not set in the registration: code 1 needs bit 1, so 0x02 passes and
// 0x01 ends the receipt with an exception.
void requireRegisteredTaxation(Plix10Library& lib, void* handle, int code) {
  lib.setParam(handle, LIBPLIX_PARAM_FN_DATA_TYPE, static_cast<int>(LIBPLIX_FNDT_TAG_VALUE));
  lib.setParam(handle, LIBPLIX_PARAM_TAG_NUMBER, 1062);
  lib.fnQueryData(handle, true);
  // Unsigned, so that bit 31, which code -1 needs, shifts down without copies of the sign.
  auto registered = static_cast<unsigned>(lib.getParamInt(handle, LIBPLIX_PARAM_TAG_VALUE));
  if (((registered >> taxationBit(code)) & 1u) == 0)
    throw Errors::RegularErrorException(LIBPLIX_ERROR_INVALID_TAXATION_TYPE,
                                        L"ККТ не зарегистрирована с указанной СНО");
}

}  // namespace

// Everything before the last line builds the task and may throw, so a bad package ends before the
// document is run. parameters must not be null. Converting the positions may query the device as
// well.
DocumentOutputs Plix1C::processReceipt(const Device& device, bool electronically,
                                       const tinyxml2::XMLElement* parameters, const tinyxml2::XMLElement* positions,
                                       const tinyxml2::XMLElement* payments,
                                       const tinyxml2::XMLElement* electronicPaymentInfo) {
  Json::Value task(Json::objectValue);
  // Checked before anything is asked of the device.
  const char* type = receiptType(Utils::toInteger<int>(safeAttribute(parameters, "OperationType", ""), nullptr));
  if (!type) throw Errors::RegularErrorException(LIBPLIX_ERROR_INVALID_RECEIPT_TYPE, L"Тип чека не поддерживается");
  task["type"] = type;
  writeReceiptFlags(task, parameters, electronically);
  writeSalesNotice(task, parameters);
  std::string taxation = safeAttribute(parameters, "TaxationSystem", "");
  if (!taxation.empty()) {
    // "abc" reads as 0 and is then checked and written as code 0.
    int code = Utils::toInteger<int>(taxation, nullptr);
    requireRegisteredTaxation(lib(), device.handle, code);
    // A code outside the table, such as 33, can pass the bit check but converts to nothing, and no
    // member is written.
    setJsonValue(task, "taxationType", taxationTypeToJson(code));
  }
  setJsonValue(task, "operator", operatorToJson(parameters));
  writeSupplyBlocks(task, parameters);
  setJsonValue(
      task, "clientInfo",
      clientDataToJson(parameters->FirstChildElement("CustomerDetail"), safeAttribute(parameters, "CustomerEmail", ""),
                       safeAttribute(parameters, "CustomerPhone", "")));
  writeCompanyInfo(task, parameters);
  Json::Value items(Json::arrayValue);
  // Items keep the order of these calls: positions, then the additional attribute, then the user
  // attribute.
  appendPositionItems(device, items, positions);
  appendAdditionalAttribute(items, device.settings, parameters);
  writeOperationAndIndustry(task, parameters);
  appendUserAttribute(items, device.settings, parameters);
  // An empty array leaves "items" out of the task.
  writeItems(task, items);
  writePayments(task, payments);
  if (electronicPaymentInfo) setJsonValue(task, "paymentsAddInfo", electronicPaymentInfoToJson(*electronicPaymentInfo));
  return runDocument(lib(), device.handle, task);
}

}  // namespace Quen::Component1C::FiscalPrinter
