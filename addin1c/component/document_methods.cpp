// The branches of the receipt, correction and cash methods: the package's
// structure is checked before anything reaches the device, the conversion
// runs the document, and the fiscal numbers go back to 1C.
#include <tinyxml2.h>

#include "addin1c/component/method_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/component/xml_input.h"
#include "addin1c/errors.h"
#include "addin1c/number.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/party_conversions.h"
#include "addin1c/string_utils.h"
#include "addin1c/text_conversions.h"
#include "addin1c/value_conversions.h"
#include "addin1c/variants.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Throws instead of returning null, so callers may dereference the result at once. A null parent
// counts as a missing tag too, and of several children with the same name only the first is used.
const tinyxml2::XMLElement* required(const tinyxml2::XMLNode* parent, const char* name) {
  const tinyxml2::XMLElement* element = parent ? parent->FirstChildElement(name) : nullptr;
  if (!element)
    throw Errors::RegularErrorException(LIBPLIX_ERROR_RECEIPT_PARSE_ERROR,
                                        L"Не найден тег \"" + Utils::utf8ToWstr(name) + L"\"");
  return element;
}

std::wstring documentOutputText(const DocumentOutputs& out) {
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  Plix1C::prepareXML(document);
  auto* root = document.NewElement("DocumentOutputParameters");
  document.InsertEndChild(root);
  auto* parameters = document.NewElement("Parameters");
  root->InsertEndChild(parameters);
  parameters->SetAttribute("CheckNumber", out.documentNumber);
  // The receipt number within the shift goes out under this name, while "CheckNumber" carries the
  // fiscal document number. Attributes are written in the order they are set, and the tests
  // compare the whole text.
  parameters->SetAttribute("ShiftClosingCheckNumber", out.receiptNumber);
  parameters->SetAttribute("ShiftNumber", out.shiftNumber);
  parameters->SetAttribute("AddressSiteInspections", out.fnsUrl.c_str());
  parameters->SetAttribute("DateTime", out.dateTime.c_str());
  parameters->SetAttribute("FiscalSign", out.fiscalSign.c_str());
  parameters->SetAttribute("PrintError", out.notPrinted ? "true" : "false");
  return Utils::documentToString(document);
}

}  // namespace

// Takes the device, the electronic flag and the package from the first three parameters and writes
// the answer to the fourth. That write comes after the conversion, so an exception on the way
// leaves the output parameter as 1C passed it.
void Plix1C::processCheck(tVariant* params, bool correction) {
  Device record = namedDevice(&params[0]);
  bool electronically = Utils::getBool(&params[1]);
  logInfo(std::wstring(L"Электронно - [") + (electronically ? L"да" : L"нет") + L"]");
  std::wstring text = Utils::getString(&params[2]);
  logInfo(L"Данные чека - [" + text + L"]");
  tinyxml2::XMLDocument package(true, tinyxml2::PRESERVE_WHITESPACE);
  parseHostXml(package, text);
  // The required tags are looked up before the conversion starts, so the first missing one ends
  // the call with its own name in the error. "ElectronicPaymentInfo" is optional, is passed as
  // null when absent and goes only to receipts.
  const auto* root = required(&package, "CheckPackage");
  const auto* parameters = required(root, "Parameters");
  const auto* positions = required(root, "Positions");
  const auto* payments = required(root, "Payments");
  DocumentOutputs out = correction ? processCorrection(record, electronically, parameters, positions, payments)
                                   : processReceipt(record, electronically, parameters, positions, payments,
                                                    root->FirstChildElement("ElectronicPaymentInfo"));
  std::wstring answer = documentOutputText(out);
  putString(&params[3], answer);
  logInfo(L"ВыходныеПараметрыДокумента - [" + answer + L"]");
}

void Plix1C::cashInOutcome(tVariant* params) {
  Device record = namedDevice(&params[0]);
  auto input = inputParameters(&params[1]);
  Json::Value task(Json::objectValue);
  setJsonValue(task, "operator", operatorToJson(input->parameters()));
  Utils::Number sum = Utils::Number::fromDouble(Utils::getDouble(&params[2]));
  logInfo(L"Сумма - [" + Utils::fromIntegerW<double>(sum.toDouble()) + L"]");
  // The sign picks the operation and the amount is sent without it: -150.5 becomes "cashOut" with
  // 150.5. Zero is not below zero, so it goes out as "cashIn".
  task["type"] = sum < Utils::Number(0) ? "cashOut" : "cashIn";
  task["cashSum"] = sum.abs().toDouble();
  runTask(lib(), record.handle, task);
}

}  // namespace Quen::Component1C::FiscalPrinter
