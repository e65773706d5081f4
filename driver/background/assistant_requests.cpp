/*
 * Turns one request text from the assistant program into an answer text. processRequest parses the
 * JSON, logs it, lets dispatch pick a method by name, then logs and serialises what comes back.
 * The methods work on one shared printer handle: its settings, its cached state and its driver
 * lock. lockDevice and ping also refresh a tick counter owned by the caller, which
 * AssistantRoutine::pingWatch compares with the clock to decide when a lock has gone too long
 * without a ping.
 */
#include "driver/background/assistant_requests.h"

#include <json/writer.h>

#include "driver/background/assistant_result.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/platform/os_utils.h"
#include "driver/platform/system_info.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Assistant {

namespace {

namespace Names = AssistantNames;
using Utils::Encodings;
constexpr const char* TAG = LogCategories::Assistant;

std::string styled(const Json::Value& value) { return Json::StyledWriter().write(value); }

std::string utf8(const std::wstring& text) { return Encodings::wstr_to_utf8(text); }

Json::Value withCode(Json::Value answer, int code) {
  setResultCode(answer, code);
  return answer;
}

}  // namespace

void AssistantRequests::logJson(const Json::Value& object, const char* direction) {
  Logger& log = Logger::instance();
  // getMemberNames throws on an array or a plain value, hence the object check; the level check
  // saves the serialising when info lines are off.
  if (!object.isObject() || !log.isEnabled(TAG, Logger::Info)) return;
  const std::wstring arrow = Encodings::utf8_to_wstr(direction);
  for (const std::string& name : object.getMemberNames()) {
    if (name == Names::Request) continue;
    // A copy, so emptying the passwords below leaves the request or answer itself intact.
    Json::Value value = object[name];
    if (name == "DriverSettings" && value.isObject()) {
      // The settings keep their passwords for the assistant, never for the log.
      for (const wchar_t* secret : {SettingsKeys::AccessPassword, SettingsKeys::UserPassword}) {
        const std::string key = utf8(secret);
        // The membership test comes first because operator[] would add a missing key to the logged
        // settings.
        if (value.isMember(key)) value[key] = "";
      }
    }
    std::string text = styled(value);
    // StyledWriter spreads an object over several lines, so its breaks are removed to keep one
    // entry per member: {"a":1} is logged as {   "a" : 1}. Line breaks inside strings are already
    // escaped and survive.
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    log.info(TAG, L"%ls %ls = %ls", arrow.c_str(), Encodings::utf8_to_wstr(name).c_str(),
             Encodings::utf8_to_wstr(text).c_str());
  }
}

std::string AssistantRequests::processRequest(const std::string& text) {
  // An empty result makes AssistantRoutine::step write nothing back.
  if (text.empty()) return {};
  Json::Value request;
  if (!Utils::JsonUtils::parseJson(text, request)) return styled(Json::Value());
  Json::Value answer(Json::objectValue);
  Logger& log = Logger::instance();
  try {
    const std::string method = request.get(Names::Request, "").asString();
    log.info(TAG, L"%ls", Encodings::utf8_to_wstr(method).c_str());
    logJson(request, ">");
    answer = dispatch(method, request);
  } catch (const Json::LogicError& e) {
    // Json::LogicError comes from a value of the wrong kind, for example a lock request whose
    // "MethodCalls" is {}: asString cannot convert an object, and the answer is code 7. This
    // handler must stay ahead of the std::exception one, which would catch the same error and
    // answer 8.
    const std::wstring message = Encodings::utf8_to_wstr(e.what());
    log.error(TAG, L"Ошибка при при разборе JSON-запроса (%ls)", message.c_str());
    answer = Json::Value(Json::objectValue);
    answer["JsonError"] = e.what();
    setResultCode(answer, kJsonError);
    return styled(answer);
  } catch (const std::exception& e) {
    log.error(TAG, L"При обработке запроса возникло необрабатываемое исключение (%ls)",
              Encodings::utf8_to_wstr(e.what()).c_str());
    // Other standard exceptions become an ordinary answer with code 8, so the connection stays
    // open; let through, they would reach thread_routine, which closes the port and releases the
    // driver lock.
    answer = Json::Value(Json::objectValue);
    setResultCode(answer, kInternalError);
    return styled(answer);
  }
  logJson(answer, "<");
  return styled(answer);
}

// Names are compared exactly, case included; one that matches nothing is echoed back with code 6.
Json::Value AssistantRequests::dispatch(const std::string& method, const Json::Value& request) {
  if (method == Names::GetProtocolVer) return getProtocolVersion();
  if (method == Names::GetDriverStatus) return getDriverStatus();
  if (method == Names::GetEnvironmentVariables) return getEnvironmentVariables();
  if (method == Names::GetDriverSettings) return getDriverSettings();
  if (method == Names::GetDeviceStatusVariables) return getDeviceStatusVariables();
  if (method == Names::LockDevice) return lockDevice(request);
  if (method == Names::UnlockDevice) return unlockDevice();
  if (method == Names::Ping) return ping(request);
  if (method == Names::PrintQRCode) return printQr(request.get(Names::Message, "").asString());
  Logger::instance().error(TAG, L"Неизвестный метод [%ls]", Encodings::utf8_to_wstr(method).c_str());
  Json::Value answer(Json::objectValue);
  answer["Method"] = method;
  return withCode(answer, kUnknownMethod);
}

Json::Value AssistantRequests::getProtocolVersion() {
  Json::Value answer(Json::objectValue);
  answer["ProrocolVer"] = Names::ProtocolVersion;  // the spelling the assistant reads
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::getDriverStatus() {
  const Utils::OSUtils::AppInfo app = Utils::OSUtils::getAppInfo();
  Json::Value answer(Json::objectValue);
  answer["DriverVer"] = app.version;
  answer["ProcessId"] = static_cast<Json::UInt>(Utils::OSUtils::getCurrentPID());
  answer["DriverPath"] = app.exe;
  answer["LogDirectory"] = Utils::OSUtils::logDirectory();
  answer["LogConfigDirectory"] = Utils::OSUtils::configFile();
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::getEnvironmentVariables() {
  Json::Value variables(Json::objectValue);
  for (const wchar_t* name : {L"VKD10_LOG_CONFIG_FILE", L"VKD10_SCRIPTS_PATH", L"VKD10_HOME", L"VKD10_STAT_DEBUG"}) {
    variables[utf8(name)] = utf8(Utils::OSUtils::getEnv(name));
  }
  Json::Value answer(Json::objectValue);
  answer["EnvironmentVariables"] = variables;
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::getDriverSettings() {
  Json::Value answer(Json::objectValue);
  // logJson empties the passwords only under this top-level member name, so a renamed or nested
  // member would carry them into the log.
  answer["DriverSettings"] = handle_.impl()->settings().serializeJson();
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::getDeviceStatusVariables() {
  Json::Value answer(Json::objectValue);
  AssistantCache& cache = handle_.impl()->assistantCache();
  if (!cache.isEcrConnect()) return withCode(answer, kEcrNotAvailable);
  // One data() call fills a local copy, so the fields below all come from the same reading.
  const AssistantCacheData data = cache.data();
  answer["SerialNumber"] = utf8(data.serialNumber);
  answer["FnSerialNumber"] = utf8(data.fnSerialNumber);
  answer["UIN"] = utf8(data.uin);
  answer["MAC"] = utf8(data.mac);
  answer["Firmware"] = utf8(data.firmware);
  answer["Model"] = data.realModel;
  answer["FatalErrorFlag"] = static_cast<Json::UInt>(data.fatalFlags);
  answer["IsSessionOpened"] = data.sessionOpened;
  answer["IsReceiptOpened"] = data.receiptOpened;
  answer["IsFiscal"] = data.fiscal;
  answer["IsFnFiscal"] = data.fnFiscal;
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::lockDevice(const Json::Value& request) {
  const bool requireClosedSession = request.get("RequireClosedSession", false).asBool();
  const std::string calls = request.get("MethodCalls", "").asString();
  Json::Value answer(Json::objectValue);
  // A missing "MethodCalls" reads as an empty string and is turned down here with code 5, before
  // the lock is touched.
  if (calls != "deny" && calls != "wait") return withCode(answer, kBadMethodCalls);

  const AssistantCacheData state = handle_.impl()->assistantCache().data();
  // An open session refuses the lock only on request, an open receipt in either case. With both
  // open the answer is 2 when "RequireClosedSession" is true and 3 when it is false or absent.
  if (requireClosedSession && state.sessionOpened) return withCode(answer, kSessionOpened);
  if (state.receiptOpened) return withCode(answer, kReceiptOpened);
  try {
    // The checks above use cached state; lockDriver can still refuse and hands over its own result
    // code in the exception. The last argument is true for "deny" and false for "wait".
    handle_.lockDriver(requireClosedSession, true, calls == "deny");
  } catch (const LockRefusedException& refusal) {
    return withCode(answer, refusal.code());
  } catch (const Utils::Exception& e) {
    // An unreachable or busy register is no shift or receipt of the agent's.
    Logger::instance().error(TAG, L"Исключение (%ls), код ошибки %d", e.description().c_str(), e.code());
    return withCode(answer, kEcrNotAvailable);
  }
  answer["DriverSettings"] = handle_.impl()->settings().serializeJson();
  // AssistantRoutine::step runs pingWatch right after this request, and a tick left from long ago
  // would make it try to undo the new lock at once.
  lastPing_ = Utils::TimeUtils::tickCount();
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::unlockDevice() {
  Json::Value answer(Json::objectValue);
  // pingWatch may have ended the lock already; then the answer is code 4 and unlockDriver is not
  // called.
  if (!handle_.isLockDriver()) return withCode(answer, kAlreadyUnlocked);
  handle_.unlockDriver();
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::ping(const Json::Value& request) {
  Json::Value answer(Json::objectValue);
  // A different or missing status leaves lastPing_ alone, so such a ping does not prolong a lock.
  if (request.get("Status", "false").asString() != "Work") return withCode(answer, kUnknownState);
  lastPing_ = Utils::TimeUtils::tickCount();
  // A ping is accepted without a lock too; "Unlocked" then tells the program that it holds none.
  answer["Status"] = handle_.isLockDriver() ? "Locked" : "Unlocked";
  return withCode(answer, kOk);
}

Json::Value AssistantRequests::printQr(const std::string& message) {
  // Under the driver lock the handle's call gate would refuse the calls or
  // wait for this very thread to unlock: nothing is printed.
  if (!handle_.isLockDriver()) {
    void* self = &handle_;
    const std::wstring text = Encodings::utf8_to_wstr(message);
    libplix_begin_nonfiscal_document(self);
    // The print call takes nothing but the handle, so text, type, alignment and scale must be set
    // on it first.
    libplix_set_param_str(self, LIBPLIX_PARAM_BARCODE, text.c_str());
    libplix_set_param_int(self, LIBPLIX_PARAM_BARCODE_TYPE, LIBPLIX_BT_QR);
    libplix_set_param_int(self, LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_CENTER);
    libplix_set_param_int(self, LIBPLIX_PARAM_SCALE, 5);
    libplix_print_barcode(self);
    libplix_end_nonfiscal_document(self);
  }
  Json::Value answer(Json::objectValue);
  // Code 10 reports that the command was accepted, not that a code was printed.
  return withCode(answer, kQrAccepted);
}

}  // namespace Plix10::FiscalPrinter::Assistant
