// The branches of the marking-code methods: a code's check by the register
// and the marking system, its acceptance or refusal, and the per-handle
// state that the receipts read the accepted codes from.
#include <tinyxml2.h>

#include "addin1c/component/method_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/component/xml_input.h"
#include "addin1c/errors.h"
#include "addin1c/number.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/string_utils.h"
#include "addin1c/text_conversions.h"
#include "addin1c/value_conversions.h"
#include "addin1c/variants.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// The fiscal document tag of the item-information check result, which the
// driver leaves in the parameter of that number after an accept.
const int kCheckResultTag = 2106;
// The pause between two status requests when the check was started without waiting.
const int kPollMilliseconds = 100;

// The numbers themselves go back to 1C as the request status, so they must not be renumbered.
enum RequestStatus { kResultReady = 0, kResultNotReady = 1, kCheckFailed = 2 };

const char* capitalised(bool value) { return value ? "True" : "False"; }

// Indexing anything but an object or null makes the JSON library throw, hence the first test. A
// missing member, a text or an array reads as false; a number other than 0 reads as true.
bool memberBool(const Json::Value& object, const char* name) {
  if (!object.isObject()) return false;
  const Json::Value& value = object[name];
  return value.isConvertibleTo(Json::booleanValue) && !value.isNull() && value.asBool();
}

// A number is not turned into text: it gives "", the same as a missing member.
std::string memberText(const Json::Value& object, const char* name) {
  if (!object.isObject()) return {};
  const Json::Value& value = object[name];
  return value.isString() ? value.asString() : std::string();
}

// Turns the request's attributes into the parameters of the driver's check. The quantity, units
// and fraction are added only when the request has them, so the driver can tell absent from zero.
// The fraction, "1/3" for instance, is also returned by itself, because requestKM stores it with
// the code.
Json::Value startedCheck(const tinyxml2::XMLElement* request, std::string& fractional) {
  Json::Value params(Json::objectValue);
  params["imc"] = safeAttribute(request, "MarkingCode", "");
  params["imcType"] = "auto";
  params["itemEstimatedStatus"] = Utils::toInteger<int>(safeAttribute(request, "PlannedStatus", ""), nullptr);
  params["imcModeProcessing"] = Utils::toInteger<int>(safeAttribute(request, "ProcessingMode", "0"), nullptr);
  params["waitForResult"] = safeAttributeToBool(request, "WaitForResult", true);
  params["notSendToServer"] = safeAttributeToBool(request, "NotSendToServer", false);
  std::string quantity = safeAttribute(request, "Quantity", "");
  if (!quantity.empty()) params["itemQuantity"] = Utils::Number(quantity).toDouble();
  std::string units = safeAttribute(request, "MeasureOfQuantity", "");
  if (!units.empty()) params["itemUnits"] = Utils::toInteger<int>(units, nullptr);
  // Without the child element the caller must not keep an earlier fraction.
  fractional.clear();
  if (const auto* part = request->FirstChildElement("FractionalQuantity")) {
    fractional = safeAttribute(part, "Numerator", "") + "/" + safeAttribute(part, "Denominator", "");
    params["itemFractionalAmount"] = fractional;
  }
  return params;
}

// "ResultCode" bits, from bit 0 up.
const char* const kCheckResultBits[] = {"imcCheckFlag", "imcCheckResult", "imcStatusInfo", "imcEstimatedStatusCorrect",
                                        "ecrStandAloneFlag"};

// Each flag adds the bit of its place in kCheckResultBits, so the order of that table is part of
// the answer's format. The first two flags alone give 1 + 2 = 3; all but the second give 1 + 4 + 8
// + 16 = 29. Missing data counts as false.
std::wstring processingResultText(const std::string& guid, const Json::Value& online) {
  const Json::Value& checks = online.isObject() ? online["itemInfoCheckResult"] : Json::Value::nullSingleton();
  int resultCode = 0;
  for (int bit = 0; bit < 5; ++bit)
    if (memberBool(checks, kCheckResultBits[bit])) resultCode |= 1 << bit;
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  Plix1C::prepareXML(document);
  auto* root = document.NewElement("ProcessingKMResult");
  document.InsertEndChild(root);
  root->SetAttribute("GUID", guid.c_str());
  root->SetAttribute("Result", capitalised(memberBool(checks, "imcCheckResult")));
  root->SetAttribute("ResultCode", resultCode);
  std::string itemStatus = memberText(online, "markOperatorItemStatus");
  if (!itemStatus.empty()) {
    // 1 is correct, 2 incorrect, and 3 any other text. Without a text the attribute is left out
    // altogether.
    int code = itemStatus == "itemEstimatedStatusCorrect" ? 1 : itemStatus == "itemEstimatedStatusIncorrect" ? 2 : 3;
    root->SetAttribute("StatusInfo", code);
  }
  std::string response = memberText(online, "markOperatorResponseResult");
  // The same scheme, but counted from 0: correct, incorrect, anything else.
  if (!response.empty()) root->SetAttribute("HandleCode", response == "correct" ? 0 : response == "incorrect" ? 1 : 2);
  return Utils::documentToString(document);
}

}  // namespace

void Plix1C::openSessionRegistrationKM(tVariant* params) {
  Device record = namedDevice(&params[0]);
  lib().clearMarkingCodeValidationResult(record.handle, true);
  lib().cancelMarkingCodeValidation(record.handle, true);
  // Emptied last, so that a refused clear leaves the codes collected so far.
  m_markingCodes[record.handle] = Marking::MarkingCodes();
}

void Plix1C::closeSessionRegistrationKM(tVariant* params) {
  Device record = namedDevice(&params[0]);
  // The accepted codes stay for the receipt that sells them.
  lib().cancelMarkingCodeValidation(record.handle, true);
}

void Plix1C::requestKM(tVariant* params) {
  Device record = namedDevice(&params[0]);
  std::wstring text = Utils::getString(&params[1]);
  logInfo(L"ЗапросКМ - [" + text + L"]");
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  parseHostXml(document, text);
  const auto* request = document.FirstChildElement("RequestKM");
  if (!request) throw Errors::RegularErrorException(LIBPLIX_ERROR_RECEIPT_PARSE_ERROR, L"Не найден тег \"RequestKM\"");
  std::string fractional;
  Json::Value task;
  task["type"] = "beginMarkingCodeValidation";
  // Fills the fraction too, which addCode needs further down.
  task["params"] = startedCheck(request, fractional);
  Json::Value result = runTaskForResult(lib(), record.handle, task);

  // A result without this member answers "False" to both questions below.
  const Json::Value& offline = result.isObject() ? result["offlineValidation"] : Json::Value::nullSingleton();
  tinyxml2::XMLDocument answer(true, tinyxml2::PRESERVE_WHITESPACE);
  prepareXML(answer);
  auto* root = answer.NewElement("RequestKMResult");
  answer.InsertEndChild(root);
  root->SetAttribute("Checking", capitalised(memberBool(offline, "fmCheck")));
  root->SetAttribute("CheckingResult", capitalised(memberBool(offline, "fmCheckResult")));

  const Json::Value& p = task["params"];
  // Recorded only after the task has run, so an exception from it leaves the state as it was. The
  // values are read back from the task, so the state holds exactly what was sent. From here this
  // is the code that confirmKM and getProcessingKMResult refer to.
  m_markingCodes[record.handle].addCode(safeAttribute(request, "GUID", ""), "auto", p["imc"].asString(),
                                        p["itemEstimatedStatus"].asInt(), p["imcModeProcessing"].asInt(), fractional,
                                        p["waitForResult"].asBool(), p["notSendToServer"].asBool());
  std::wstring out = Utils::documentToString(answer);
  putString(&params[2], out);
  logInfo(L"РезультатЗапросаКМ - [" + out + L"]");
}

// Asks the driver for the state of the check last requested on this handle. If that request waited
// for its result, one pass is enough, ready or not. Otherwise the loop goes on until the status is
// ready or failed.
void Plix1C::getProcessingKMResult(tVariant* params) {
  Device record = namedDevice(&params[0]);
  Json::Value task;
  task["type"] = "getMarkingCodeValidationStatus";
  std::wstring text;
  int status = kResultNotReady;
  // No limit of its own: the driver's check ends in "ready" or an error.
  for (;;) {
    Json::Value result = runTaskForResult(lib(), record.handle, task);
    status = memberBool(result, "ready") ? kResultReady : kResultNotReady;
    const Json::Value& error = result.isObject() ? result["driverError"] : Json::Value::nullSingleton();
    // Comes after the "ready" test on purpose: a check that is ready but carries error 404 counts
    // as failed. Code 0 means no error.
    if (error.isObject() && valueDouble(error["code"], 0) != 0) status = kCheckFailed;
    const Marking::MarkingCodes& state = m_markingCodes[record.handle];
    // Only a ready check has a text; the other two statuses return an empty one.
    text = status == kResultReady
               ? processingResultText(state.getLastGuid(),
                                      result.isObject() ? result["onlineValidation"] : Json::Value::nullSingleton())
               : std::wstring();
    if (state.getLastWaitResult() || status != kResultNotReady) break;
    Utils::msleep(kPollMilliseconds);
  }
  putString(&params[1], text);
  params[2] = Utils::setInt(status);
  logInfo(L"РезультатЗапросаКМ - [" + text + L"]");
  logInfo(L"СтатусЗапроса - [" + Utils::fromIntegerW(status) + L"]");
}

// Type 0 accepts the code under check, any other value declines it. The identifier must be that of
// the latest request on this handle, so an earlier request can no longer be confirmed once a new
// one has been made.
void Plix1C::confirmKM(tVariant* params) {
  Device record = namedDevice(&params[0]);
  std::wstring guid = Utils::getString(&params[1]);
  logInfo(L"ИдентификаторЗапроса - [" + guid + L"]");
  int type = Utils::getInt(&params[2]);
  logInfo(L"ТипПодтверждения - [" + Utils::fromIntegerW(type) + L"]");
  Marking::MarkingCodes& state = m_markingCodes[record.handle];
  std::string requested = Utils::wstrToUtf8(guid);
  if (state.getLastGuid() != requested)
    throw Errors::RegularErrorException(LIBPLIX_ERROR_INVALID_STATE,
                                        L"Индентификатор запроса не соответствует проверяемой КМ");
  if (type != 0) {
    // Returns without addResult, so a declined code does not join the accepted ones.
    lib().declineMarkingCode(record.handle, true);
    return;
  }
  lib().acceptMarkingCode(record.handle, true);
  // Read straight after the accept, which is the call that leaves the value there.
  int checkResult = lib().getParamInt(record.handle, kCheckResultTag);
  // Not reached when the accept is refused, so the accepted list then stays as it was.
  state.addResult(requested, checkResult);
}

}  // namespace Quen::Component1C::FiscalPrinter
