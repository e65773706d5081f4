// The device operations that check marking codes: they read the caller's
// parameters, call the validation engine and keep the table of checked codes
// in step with it.
#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/frame/operation_inputs.h"
#include "driver/logging/logger.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/marking_check_tags.h"
#include "driver/protocol5/marking/marking_code_type.h"
#include "driver/protocol5/marking/marking_impl.h"
#include "driver/protocol5/marking/unwrap_marking_code.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kMarkingOperationsLogCategory = "FiscalPrinter";
// Reported for a failure that carries no driver error code of its own.
constexpr uint32_t kUnknownError = 15;
constexpr int kCertificationSendSetting = 15000;

void writeInteger(Utils::Properties& out, int32_t id, uint32_t value) {
  out.append(std::make_unique<Utils::IntegerProperty>(id, value, true, false));
}
void writeBool(Utils::Properties& out, int32_t id, bool value) {
  out.append(std::make_unique<Utils::BoolProperty>(id, value, true, false));
}
void writeString(Utils::Properties& out, int32_t id, const std::wstring& value) {
  out.append(std::make_unique<Utils::StringProperty>(id, value, true, false));
}

// The fallback counts only when the parameter is absent; an explicit false is honoured.
bool optionalBool(const Utils::Properties& in, int32_t id, bool fallback) {
  const Utils::Property* value = lastParam(in, id);
  return value ? value->asBool() : fallback;
}

// Relies on the piece-to-dry statuses being consecutive numbers; the unchanged status lies apart
// and is tested on its own.
bool isPlannedStatus(uint32_t status) {
  return (status >= LIBPLIX_MES_PIECE_SOLD && status <= LIBPLIX_MES_DRY_SOLD) || status == LIBPLIX_MES_UNCHANGED;
}

// Text is sent as UTF-8; the scanner's leading group separator (or its
// 0xE8 stand-in) is not part of the code.
Utils::CmdBuf markingCodeBytes(const Utils::Property& value) {
  Utils::CmdBuf code = value.type() == Utils::Property::TypeString
                           ? Utils::CmdBuf::fromString(Utils::Encodings::wstr_to_utf8(value.asString()))
                           : value.asArray();
  // One leading byte at most is dropped: 1D 30 31 becomes 30 31. A code made of the separator
  // alone becomes empty, which beginMarkingCodeValidation handles.
  if (!code.empty() && (code[0] == 0x1D || code[0] == 0xE8)) code.remove(0, 1);
  return code;
}

// The driver error a register's result code stands for, as a code and its
// text; 0 when the code means success.
std::pair<uint32_t, std::wstring> errorRecordOf(uint32_t deviceCode) {
  // The converter reports a failure by throwing, so a normal return is the success case and falls
  // through to the 0 at the end.
  try {
    convertAndThrowError_50(static_cast<int>(deviceCode));
  } catch (const Utils::Exception& e) {
    // The exception's own text is preferred; an empty one is replaced by the default text for its
    // code.
    const std::wstring text = e.description().empty() ? defaultErrorText(e.code()) : e.description();
    return {static_cast<uint32_t>(e.code()), text};
  } catch (const std::exception&) {
    return {kUnknownError, defaultErrorText(kUnknownError)};
  }
  return {0, defaultErrorText(0)};
}

// Copies what the check reported into the code under check.
void copyAnswerTag(const Utils::TLV& tag, MarkingCode& code) {
  // Numeric tags are read from their first byte, and an empty value counts as 0. Only 2101 uses
  // the whole value, as text.
  const uint32_t first = tag.value.empty() ? 0 : tag.value[0];
  switch (tag.tag) {
    case 2101:
      code.productId = Utils::Encodings::utf8_to_wstr(tag.value.asCString());
      break;
    case 2005:
      code.processingResults = first;
      break;
    case 2100:
      code.codeType = first;
      break;
    case 2105:
      code.processingCode = first;
      break;
    case 2109:
      code.itemStatusAnswer = first;
      break;
    case 2102:
      // Replaces the mode that buildMarkingCheckTags took from the caller.
      code.processingMode = first;
      break;
    default:
      break;
  }
}

}  // namespace

// Gives the operations an engine without a null test in each. reinitMarkingProc destroys the old
// engine when it stores a new one, so the reference must not be kept across that call.
IMarkingImpl& Quen50FiscalPrinter::markingEngine() {
  // Before start-up has chosen an engine nothing can check a code.
  if (!markingImpl_) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  return *markingImpl_;
}

// A missing engine counts as ready because it has no check pending. Unlike the operation
// checkMarkingCodeValidationsReady, this does not throw in that case.
bool Quen50FiscalPrinter::checkMarkingValidationsReady() const {
  return !markingImpl_ || markingImpl_->checkValidationsReady();
}

void Quen50FiscalPrinter::endMarkingValidations() {
  if (markingImpl_) markingImpl_->endValidations();
}

// Looks at the table, not the engine, and runs before the engine is called, so a status query,
// accept or decline without a current code never reaches it.
void Quen50FiscalPrinter::requireMarkingCodeUnderCheck() {
  if (!ownMarkingTable().isBeginMarkingCode()) {
    throw Utils::Exception(LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE, L"");
  }
}

void Quen50FiscalPrinter::parseMarkingCode(const Utils::Properties& in, Utils::Properties& out,
                                           const Utils::Properties&) {
  // Takes the bytes as given: the leading separator is not removed here, as it is for a check.
  const Utils::CmdBuf code = requiredParam(in, LIBPLIX_PARAM_MARKING_CODE).asArray();
  const Fields answer =
      queryFiscal('b', 'E', {Utils::CmdBuf::fromString(std::string("0")), code}, -1, ExchangeFlag::kSensitive);
  // An answer without fields gives an empty array under 1162, not an error.
  out.append(std::make_unique<Utils::FNArrayProperty>(1162, answer.empty() ? Utils::CmdBuf() : answer[0]));
}

// Builds the record and tags first, then calls the engine, and appends the record to the table
// last. Whatever throws up to and including the engine call therefore leaves the table without the
// new code.
void Quen50FiscalPrinter::beginMarkingCodeValidation(const Utils::Properties& in, Utils::Properties& out,
                                                     const Utils::Properties&) {
  const Utils::Property& codeParam = requiredParam(in, LIBPLIX_PARAM_MARKING_CODE);
  const Utils::Property& statusParam = requiredParam(in, LIBPLIX_PARAM_MARKING_CODE_STATUS);
  const Utils::Property& modeParam = requiredParam(in, LIBPLIX_PARAM_MARKING_PROCESSING_MODE);
  bool skipServer = optionalBool(in, LIBPLIX_PARAM_MARKING_NOT_SEND_TO_SERVER, false);

  MarkingCode record;
  record.code = markingCodeBytes(codeParam);
  Logger::instance().info(kMarkingOperationsLogCategory, L"unwrapMarkingCode");
  unwrapMarkingCode(record);
  // Read back only after unwrapping, which works on the record and may change the code and set the
  // bundle count.
  Utils::CmdBuf code = record.code;
  // A counted bundle is sold as it is: the server is not asked.
  if (record.hasBundleCount) skipServer = true;

  const uint32_t plannedStatus = statusParam.asInteger();
  record.plannedStatus = plannedStatus;
  // Checked at full width, before the cast to one byte further down, which would turn 257 into 1.
  if (!isPlannedStatus(plannedStatus)) throw Utils::Exception(LIBPLIX_ERROR_INVALID_MARKING_CODE_STATUS, L"");
  bool waitForResult = optionalBool(in, LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, true);

  // Under certification a setting of 0 overrides the caller's wish to wait and skips the server;
  // any other value, or none, changes nothing.
  if (isCertification()) {
    try {
      const Utils::Properties setting = doReadSettingHigh(kCertificationSendSetting);
      const Utils::Property* value = lastParam(setting, LIBPLIX_PARAM_SETTING_VALUE);
      if (value && value->asInteger() == 0) {
        Logger::instance().info(kMarkingOperationsLogCategory,
                                L"В данном режиме отправки ФН отправка КМ на сервер ИСМ не происходит!");
        waitForResult = false;
        skipServer = true;
      }
    } catch (const Utils::Exception&) {
      // A register that cannot tell sends as usual.
    }
  }

  const Utils::Property* timeoutParam = lastParam(in, LIBPLIX_PARAM_TIMEOUT);
  // Without the parameter the timeout is -1, which takes the non-waiting branch at the end.
  const int timeout = timeoutParam ? static_cast<int>(timeoutParam->asInteger()) : -1;
  const Utils::Property* typeParam = lastParam(in, LIBPLIX_PARAM_MARKING_CODE_TYPE);
  uint32_t requestedType = typeParam ? typeParam->asInteger() : static_cast<uint32_t>(LIBPLIX_MCT12_AUTO);
  // The record keeps the type as requested, even the automatic one; the detected type goes to the
  // engine only. Tag 2100 in the online answer can replace it later.
  record.codeType = requestedType;
  // An empty code is checked as a single zero byte. The type is forced to unknown so that
  // engineMarkingCodeType does not try to parse that byte.
  if (code.empty()) {
    code = Utils::CmdBuf(std::vector<uint8_t>{0});
    requestedType = LIBPLIX_MCT12_UNKNOWN;
  }

  // Must run before the record is appended, because it also fills the record's quantity, unit,
  // mode and fraction.
  const std::vector<Utils::TLV> tags = buildMarkingCheckTags(in, static_cast<uint8_t>(plannedStatus),
                                                             static_cast<uint8_t>(modeParam.asInteger()), record);
  const MarkingCodeType type = engineMarkingCodeType(requestedType, code);
  const bool notFormRequest = optionalBool(in, LIBPLIX_PARAM_MARKING_NOT_FORM_REQUEST, false);
  // With no request formed there is nothing to send or wait for, so this overrides the caller's
  // other two flags.
  if (notFormRequest) {
    waitForResult = false;
    skipServer = true;
  }

  uint32_t validationResult = 0;
  uint32_t offlineValidationError = 0;
  markingEngine().beginValidation(type.codeType, code, waitForResult, skipServer, type.tag91Position,
                                  type.tag92Position, tags, validationResult, offlineValidationError, timeout,
                                  notFormRequest);
  // The table gets the same zero byte that was sent to the engine.
  if (record.code.empty()) record.code = Utils::CmdBuf(std::vector<uint8_t>{0});
  ownMarkingTable().append(record);

  // Without a positive timeout the offline result and error go back as output values, and the
  // online answer is fetched through getMarkingCodeValidationStatus. With one, neither value is
  // written.
  if (timeout <= 0) {
    writeInteger(out, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT, validationResult);
    writeInteger(out, LIBPLIX_PARAM_MARKING_CODE_OFFLINE_VALIDATION_ERROR, offlineValidationError);
    return;
  }
  // A waited check reports its own error; only a timeout stops the caller.
  try {
    convertAndThrowError_50(static_cast<int>(offlineValidationError));
  } catch (const Utils::Exception& e) {
    // The record is already in the table here, so a timeout stops the caller but does not take the
    // code out. Other offline errors are dropped.
    if (e.code() == LIBPLIX_ERROR_MARK_CHECK_TIMEOUT_EXPIRED) throw;
  } catch (const std::exception&) {
  }
}

void Quen50FiscalPrinter::cancelMarkingCodeValidation(const Utils::Properties&, Utils::Properties&,
                                                      const Utils::Properties&) {
  // The engine goes first: if it throws, the table keeps its current code. No code under check is
  // required here, unlike for declining.
  markingEngine().cancelValidation();
  ownMarkingTable().resetCurrentMarkingCode();
}

void Quen50FiscalPrinter::getMarkingCodeValidationStatus(const Utils::Properties&, Utils::Properties& out,
                                                         const Utils::Properties&) {
  requireMarkingCodeUnderCheck();
  bool ready = false;
  bool requestSent = false;
  uint32_t onlineError = 0;
  uint32_t onlineResult = 0;
  std::vector<Utils::TLV> answerTags;
  markingEngine().getValidationStatus(ready, requestSent, onlineError, onlineResult, answerTags);
  writeBool(out, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, ready);
  // Until the check is ready the caller gets the ready flag alone, and the other outputs are
  // absent rather than zero.
  if (!ready) return;
  writeBool(out, LIBPLIX_PARAM_IS_REQUEST_SENT, requestSent);
  // The register's raw code is turned into a driver error and its text; 0 gives the success text.
  const auto [errorCode, errorText] = errorRecordOf(onlineError);
  writeString(out, LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR_DESCRIPTION, errorText);
  writeInteger(out, LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR, errorCode);
  // After an online error there is no result to trust, so the current record and the tag list are
  // left untouched.
  if (onlineError != 0) return;

  // The same result is given twice, as the fiscal tag and under the library's own parameter;
  // accepting does the same.
  writeInteger(out, 2106, onlineResult);
  writeInteger(out, LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, onlineResult);
  MarkingCode& current = ownMarkingTable().currentMarkingCode();
  current.checkResult = onlineResult;
  std::wstring tagList;
  // Every tag goes to the caller, including those copyAnswerTag ignores. Tags 2101 and 2005 would
  // give the list "2101;2005".
  for (const Utils::TLV& tag : answerTags) {
    out.append(std::make_unique<Utils::FNArrayProperty>(tag.tag, tag.value, true, false));
    if (!tagList.empty()) tagList += L";";
    tagList += std::to_wstring(tag.tag);
    copyAnswerTag(tag, current);
  }
  writeString(out, LIBPLIX_PARAM_TLV_LIST, tagList);
}

void Quen50FiscalPrinter::acceptMarkingCode(const Utils::Properties&, Utils::Properties& out,
                                            const Utils::Properties&) {
  requireMarkingCodeUnderCheck();
  uint32_t acceptResult = 0;
  markingEngine().accept(acceptResult);
  writeInteger(out, 2106, acceptResult);
  writeInteger(out, LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, acceptResult);
  // The table takes the engine's result, so it can only follow a successful engine call; if accept
  // throws, the code stays under check.
  ownMarkingTable().accept(static_cast<int32_t>(acceptResult));
  ownMarkingTable().logTable();
}

void Quen50FiscalPrinter::declineMarkingCode(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  requireMarkingCodeUnderCheck();
  markingEngine().decline();
  // Only the current code is dropped, and only once the engine has declined it.
  ownMarkingTable().resetCurrentMarkingCode();
}

void Quen50FiscalPrinter::checkMarkingCodeValidationsReady(const Utils::Properties&, Utils::Properties& out,
                                                           const Utils::Properties&) {
  // Throws when no engine exists, instead of reporting ready.
  writeBool(out, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, markingEngine().checkValidationsReady());
}

void Quen50FiscalPrinter::clearMarkingCodeValidationResult(const Utils::Properties&, Utils::Properties&,
                                                           const Utils::Properties&) {
  // The engine is cleared before the table, so a refusal leaves the driver's list as it was. With
  // no engine only the table is emptied.
  if (markingImpl_) {
    try {
      markingImpl_->clearValidationResult();
    } catch (const Utils::Exception& e) {
      // Only an invalid-state refusal is looked into; other errors pass straight on.
      if (e.code() != LIBPLIX_ERROR_FN_INVALID_STATE) throw;
      // The storage refuses to clear outside a shift; say so when that is why.
      bool shiftOpened = true;
      bool documentOpened = false;
      // Asks for the shift state to choose the error. The flag starts as true, so the closed-shift
      // error appears only when the shift is reported closed.
      getStateForAssistant(shiftOpened, documentOpened);
      if (!shiftOpened) throw Utils::Exception(LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT, L"");
      // Rethrows the storage's original refusal, since the shift was not the reason.
      throw;
    }
  }
  ownMarkingTable().clear();
}

void Quen50FiscalPrinter::pingMarkingServer(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  markingEngine().pingMarkingServer();
}

void Quen50FiscalPrinter::getMarkingServerStatus(const Utils::Properties&, Utils::Properties& out,
                                                 const Utils::Properties&) {
  bool ready = false;
  uint32_t errorCode = 0;
  uint32_t responseTime = 0;
  markingEngine().getMarkingServerStatus(ready, errorCode, responseTime);
  writeBool(out, LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY, ready);
  // Until the server check has finished, its error and response time have no meaning and are not
  // written.
  if (!ready) return;
  // The code is used directly as a driver error number here, without the conversion errorRecordOf
  // makes for register codes.
  writeString(out, LIBPLIX_PARAM_MARKING_SERVER_ERROR_DESCRIPTION, defaultErrorText(static_cast<int>(errorCode)));
  writeInteger(out, LIBPLIX_PARAM_MARKING_SERVER_ERROR_CODE, errorCode);
  writeInteger(out, LIBPLIX_PARAM_MARKING_SERVER_RESPONSE_TIME, responseTime);
}

}  // namespace Plix10::FiscalPrinter::Quen
