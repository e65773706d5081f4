/*
 * Turns the updater's settings, device descriptions and progress into the texts the update server
 * takes, and its answer back into a decision. Host, key and vector are read from GlobalSettings on
 * each call; what stays here between calls is the test port and two log flags, all atomic. A
 * serial number must pass isCacheableSerial before it becomes part of a path, and an empty path
 * tells callers there is no file. Bodies are built as Json::Value and written compactly; the
 * answer's store flag then steers the caching.
 */
#include "driver/protocol5/startup/updater_protocol.h"

#include <atomic>
#include <cwctype>

#include <json/value.h>

#include "driver/frame/base_fiscal_printer.h"
#include "driver/frame/global_settings.h"
#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/platform/os_files.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Sent as the platform when the device description leaves that field unset.
constexpr int kAppPlatform = 2;
std::atomic<int> testPort{0};
// Both flags belong to the process, so several workers share one message, and a later change of
// the settings does not bring it back.
std::atomic<bool> keyProblemSaid{false};
std::atomic<bool> noServerSaid{false};

std::string updaterUtf8Of(const std::wstring& text) { return Utils::Encodings::wstr_to_utf8(text); }

// The -1 keeps a character that is no digit apart from the digit 0; 'b' and 'B' both give 11.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length is checked first so that both indexes stay in range: 16 bytes need exactly 32
// characters. The pair "f0" gives 15 * 16 + 0 = 240. After a bad digit `out` keeps the bytes
// converted so far, so it counts only when the result is true.
template <size_t N>
bool fromHex(const std::string& text, std::array<uint8_t, N>& out) {
  if (text.size() != 2 * N) return false;
  for (size_t i = 0; i < N; ++i) {
    const int high = hexDigit(text[2 * i]);
    const int low = hexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

std::string cachePath(const std::wstring& serial, const char* suffix) {
  if (!isCacheableSerial(serial)) return {};
  const std::string folder = Utils::OSUtils::updaterCacheDirectory().text();
  // An unset folder would otherwise put the file at the root of the file system.
  if (folder.empty()) return {};
  return folder + "/" + updaterUtf8Of(serial) + suffix;
}

}  // namespace

void updaterHost(std::string& host, int& port) {
  // Without a host both stay as they were: the caller's empty host says
  // there is no server.
  const std::string configured = GlobalSettings::value("updater.host");
  if (configured.empty()) return;
  host = configured;
  // Loaded once, so that the test and the use see the same value.
  const int overridden = testPort.load();
  port = overridden > 0 ? overridden : kUpdaterPort;
}

void setUpdaterPortForTesting(int port) { testPort.store(port); }

std::optional<UpdaterKey> updaterKey() {
  UpdaterKey key;
  if (fromHex(GlobalSettings::value("updater.key"), key.key) && fromHex(GlobalSettings::value("updater.iv"), key.iv)) {
    return key;
  }
  // exchange returns the old value, so of several threads arriving together just one logs.
  if (!keyProblemSaid.exchange(true)) {
    Logger::instance().error(
        kUpdaterTag, L"Ключ расшифровки обновлений ПО ККТ не задан или неверен, обновления не расшифровываются");
  }
  return std::nullopt;
}

bool isUpdaterConfigured() {
  std::string host;
  int port = 0;
  updaterHost(host, port);
  // Leaving here before updaterKey keeps an installation without a server from also logging a key
  // error.
  if (host.empty()) {
    if (!noServerSaid.exchange(true))
      Logger::instance().info(kUpdaterTag, L"Сервер обновлений ПО ККТ не задан, обновления выключены");
    return false;
  }
  return updaterKey().has_value();
}

bool isCacheableSerial(const std::wstring& serial) {
  // Two dots are refused anywhere: "1..2" fails, "1.2" passes.
  if (serial.empty() || serial.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : serial) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string getUpdateJson(const std::wstring& serial) { return cachePath(serial, ".json"); }
std::string getUpdateCon(const std::wstring& serial) { return cachePath(serial, ".con"); }

std::string updaterRequest(const std::string& path, const std::string& host, int port, const std::string& body) {
  std::string request = "POST " + path + " HTTP/1.1\r\n";
  request += "Host: " + host + ":" + std::to_string(port) + "\r\n";
  // UpdaterWorker::post reads until the connection ends, so the server has to close it after the
  // answer.
  request += "Connection: close\r\n";
  request += "Content-Type: application/json; charset=utf-8\r\n";
  // Counts bytes, not characters: a Cyrillic letter in UTF-8 adds two. The second line break ends
  // the head.
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return request + body;
}

std::string registrationBody(const IUpdaterBackend::DeviceInfo& info, const std::string& cachedVersion) {
  Json::Value root(Json::objectValue);
  root["id"] = updaterUtf8Of(info.serialNumber);
  Json::Value& device = root["info"]["device"];
  device["firmware"]["release"] = updaterUtf8Of(info.release);
  device["firmware"]["app"] = updaterUtf8Of(info.app);
  device["firmware"]["boot"] = updaterUtf8Of(info.boot);
  device["firmware"]["scripts"] = updaterUtf8Of(info.scripts);
  device["platform"] = info.platform.value_or(kAppPlatform);
  device["model"] = info.model.value_or(0);
  device["name"] = updaterUtf8Of(info.name);
  device["deviceID"] = updaterUtf8Of(info.deviceID);
  device["controlUnitVersion"] = updaterUtf8Of(info.controlUnitVersion);
  root["info"]["driver"]["version"] = updaterUtf8Of(BaseFiscalPrinter::kDriverVersion);
  root["firmwareVersionInCache"] = cachedVersion;
  return Utils::JsonUtils::jsonToCStringFast(root);
}

namespace {
Json::Value statusRoot(const std::wstring& serial, bool updated, int progress, const std::wstring& message) {
  Json::Value root(Json::objectValue);
  root["id"] = updaterUtf8Of(serial);
  root["updated"] = updated;
  root["progress"] = progress;
  root["message"] = updaterUtf8Of(message);
  return root;
}
}  // namespace

std::string startStatusBody(const std::wstring& serial) {
  return Utils::JsonUtils::jsonToCStringFast(statusRoot(serial, true, 0, L""));
}

std::string progressStatusBody(const std::wstring& serial, double progress, const std::wstring& message) {
  // The cast cuts the fraction off: 0.456 becomes 45.
  return Utils::JsonUtils::jsonToCStringFast(statusRoot(serial, true, static_cast<int>(progress * 100), message));
}

// Progress is 100 and `updated` false after a failure too; `error` alone tells the outcome.
std::string finishStatusBody(bool error, const std::wstring& serial, const std::wstring& message) {
  Json::Value root = statusRoot(serial, false, 100, message);
  root["error"] = error;
  return Utils::JsonUtils::jsonToCStringFast(root);
}

namespace {
constexpr int kActionDownload = 1;
constexpr int kActionInstall = 2;

// An empty array or object is as good as absent here; an empty text is not.
bool present(const Json::Value& answer, const char* key) {
  if (!answer.isMember(key)) return false;
  const Json::Value& value = answer[key];
  if (value.isNull()) return false;
  return !((value.isArray() || value.isObject()) && value.empty());
}
}  // namespace

std::optional<RegistrationAnswer> readRegistrationAnswer(std::string_view text) {
  Json::Value root;
  if (!Utils::JsonUtils::parseJson(text, root) || !root.isObject()) return std::nullopt;
  // `root` is not const, so a missing member is added as null and reads as action 0.
  const Json::Value& action = root["action"];
  // Refuses the text "1" and the fraction 1.5, and also 3000000000, which is integral but does not
  // fit the int that asInt returns.
  if (!action.isNull() && !(action.isIntegral() && action.isInt())) return std::nullopt;
  RegistrationAnswer answer;
  answer.action = action.isNull() ? 0 : action.asInt();
  if (answer.action == kActionDownload) {
    answer.store = present(root, "firmwareVersion") && present(root, "firmwareData");
  } else if (answer.action == kActionInstall) {
    answer.store = true;
  }
  if (!answer.store) return answer;
  answer.version = root.isMember("firmwareVersion") ? root["firmwareVersion"] : Json::Value();
  const Json::Value& data = root["firmwareData"];
  // Data of another type leaves the text empty, from which an installation stores an empty image.
  if (data.isString()) answer.data = data.asString();
  return answer;
}

}  // namespace Plix10::FiscalPrinter::Quen
