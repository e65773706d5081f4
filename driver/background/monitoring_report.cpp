/*
 * Decides whether a register is due for a report and, if so, builds the text to post. collect()
 * first asks the device cache, then turns the report into JSON, pads it, seals it to the
 * deployment's public key and wraps it in a plain JSON envelope. The cache is one map for the
 * process behind one mutex, so handles on different threads share it. A register is recorded
 * before its report is sent, so a caller that abandons the report has to call reset() to make it
 * due again.
 */
#include "driver/background/monitoring_report.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include <sodium.h>

#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/params/json_utils.h"
#include "driver/platform/os_utils.h"
#include "driver/platform/system_info.h"
#include "driver/utils/base64.h"
#include "driver/utils/encodings.h"
#include "driver/utils/time_utils.h"
#include "driver/version.h"

namespace Plix10::Monitoring {

namespace {

constexpr const char* kMonitoringLogTag = "Monitoring";
constexpr size_t kPadBlock = 128;

std::atomic<SecondsClock> clockSeam{nullptr};

time_t now() {
  // The pointer is loaded once, so a concurrent change of the clock cannot slip in between the
  // test for null and the call.
  SecondsClock clock = clockSeam.load();
  return clock ? clock() : Utils::TimeUtils::currentTime();
}

std::mutex& cacheMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, time_t>& devicesCache() {
  static std::map<std::string, time_t> cache;
  return cache;
}

// The platform is part of the key, so the same serial number on platforms 1 and 2 has two entries,
// such as "C-500-1" and "C-500-2".
std::string cacheKey(const MonitoringDeviceData& data) {
  return data.serialNumber + "-" + std::to_string(data.platform);
}

std::string utcTimeText() {
  const struct tm fields = Utils::TimeUtils::currentUTCTimeTM();
  char text[32] = {};
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

Json::Value envelope(const MonitoringDeviceData& data, const MonitoringDeployment& deployment,
                     const std::vector<unsigned char>& sealed) {
  Json::Value root(Json::objectValue);
  // The serial number and the device name stand outside the sealed part and can be read without
  // the secret key.
  root["request_ids"]["X-Quen-Monitoring-KktSerialNumber"] = data.serialNumber;
  root["request_ids"]["X-Quen-Monitoring-DeviceName"] = deployment.deviceName;
  root["request_time"] = utcTimeText();
  root["request_version"] = "1.2";
  root["request_data"]["encrypted"] = base64_encode(sealed.data(), sealed.size());
  return root;
}

// Fails when libsodium cannot start or the box cannot be made (a public
// key of small order, for example); `sealed` is then meaningless.
bool seal(const std::vector<unsigned char>& padded, const MonitoringDeployment& deployment,
          std::vector<unsigned char>& sealed) {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure.
  if (sodium_init() < 0) return false;
  // A sealed box is longer than its message by crypto_box_SEALBYTES, and the buffer must have that
  // full size before the call.
  sealed.assign(padded.size() + crypto_box_SEALBYTES, 0);
  return crypto_box_seal(sealed.data(), padded.data(), padded.size(), deployment.publicKey.data()) == 0;
}

}  // namespace

void setClockForTesting(SecondsClock clock) { clockSeam.store(clock); }

const char* platformToString(int platform) {
  switch (platform) {
    case 1:
      return "quen-2.5";
    case 2:
      return "quen-5.0";
    default:
      return "unknown";
  }
}

std::string tzOffsetText(long offsetSeconds) {
  // For example -12600 seconds give -210 minutes and the text "-0330". The sign is taken after the
  // division, so an offset of -30 seconds becomes 0 minutes and "+0000".
  const long minutes = offsetSeconds / 60;  // toward zero
  const long absolute = minutes < 0 ? -minutes : minutes;
  char text[48] = {};
  std::snprintf(text, sizeof(text), "%c%02ld%02ld", minutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return text;
}

std::string tzOffset() { return tzOffsetText(Utils::TimeUtils::tzOffset(false)); }

// Looks up and records in one step under the lock, so two handles opening the same register at
// once cannot both be told to report. True means due, and the current time is then already stored;
// with forget set the entry is erased and the result carries no information.
bool checkDevicesCache(const MonitoringDeviceData& data, bool forget) {
  std::lock_guard lock(cacheMutex());
  const std::string key = cacheKey(data);
  auto& cache = devicesCache();
  const time_t current = now();
  if (forget) {
    cache.erase(key);
    return true;
  }
  auto found = cache.find(key);
  if (found == cache.end()) {
    cache.emplace(key, current);
    return true;
  }
  // The distance is taken in both directions: after the clock is set back by more than the
  // interval the register is due again, instead of staying silent until the clock catches up.
  const time_t difference = current > found->second ? current - found->second : found->second - current;
  // A distance exactly equal to the interval still counts as reported. The stored time is left
  // alone here, so refused opens do not prolong the silence.
  if (difference <= kReportIntervalSeconds) return false;
  found->second = current;
  return true;
}

void reset(const MonitoringDeviceData& data) { checkDevicesCache(data, true); }

Json::Value reportDocument(const MonitoringDeviceData& data) {
  using Utils::OSUtils::AppInfo;
  Json::Value root(Json::objectValue);
  Json::Value& driver = root["driver"];
  driver["version"] = PLIX10_VERSION_NUMBER;
  driver["version_type"] = "r";
  driver["version_str"] = PLIX10_VERSION_STRING;
  driver["settings_model"] = data.settingsModel;
  driver["uptime"] = static_cast<Json::Int64>(now() - data.startTime);

  const Utils::OSUtils::BuildInfo build = Utils::OSUtils::getBuildInfo();
  root["build"]["compiler"] = build.compiler;
  root["build"]["arch"] = build.arch;

  const Utils::OSUtils::OSInfo os = Utils::OSUtils::getOSInfo();
  Json::Value& system = root["os"];
  system["type"] = os.type;
  system["arch"] = os.arch;
  system["version"] = os.version;
  system["version_compat"] = os.version_compat;
  system["windows_type"] = os.windows_type;
  system["kernel"] = os.kernel;
  system["tz"] = tzOffset();

  root["device"]["name"] = Utils::OSUtils::getDeviceInfo();

  const AppInfo app = Utils::OSUtils::getAppInfo();
  Json::Value& application = root["app"];
  application["id"] = app.id;
  application["name"] = app.name;
  application["file_description"] = app.file_description;
  application["company_name"] = app.company_name;
  application["cmd"] = app.cmd;
  application["version"] = app.version;
  application["exe"] = app.exe;

  Json::Value& kkt = root["kkt"];
  kkt["sn"] = data.serialNumber;
  kkt["platform"] = platformToString(data.platform);
  kkt["model"] = data.model;
  kkt["channel"] = channelToString(data.channel);
  // The key appears only when the flag is set, so a reader has to take its absence as false.
  if (data.doubtful) kkt["doubtful"] = true;

  Json::Value& settings = root["settings"];
  settings["electronically"] = data.settings.electronically;
  settings["merge_all"] = data.settings.mergeAll;
  settings["merge_marks"] = data.settings.mergeMarks;
  settings["auto_mu"] = data.settings.autoMeasurementUnit;
  settings["auto_time_sync"] = data.settings.autoTimeSync;
  settings["non_fiscal"] = data.settings.nonFiscal;
  settings["receipt_size"] = data.settings.receiptSize;
  // Device settings join the named ones in the same object, with their number in decimal as the
  // key and the text converted to UTF-8.
  for (const auto& [number, text] : data.settings.deviceSettings) {
    settings[std::to_string(number)] = Utils::Encodings::wstr_to_utf8(text);
  }
  return root;
}

std::vector<unsigned char> padDocument(const std::string& text) {
  // Rounds up to the next multiple of 128 and always adds at least one zero byte: 127 bytes become
  // 128, 128 become 256 and 300 become 384. The sealed length then reveals the size of the report
  // only to within a block.
  const size_t padded = (text.size() / kPadBlock + 1) * kPadBlock;
  std::vector<unsigned char> bytes(padded, 0);
  std::copy(text.begin(), text.end(), bytes.begin());
  return bytes;
}

std::string collect(const MonitoringDeviceData& data, const MonitoringDeployment& deployment, bool& ready) {
  ready = false;
  // The cache is asked first even when the debug variable is set, so a debugging run records a new
  // register too. The variable merely lets a register that is not yet due go on.
  if (!checkDevicesCache(data, false) && Utils::OSUtils::getEnv(L"VKD10_STAT_DEBUG").empty()) return {};

  const std::vector<unsigned char> padded = padDocument(Utils::JsonUtils::jsonToCStringFast(reportDocument(data)));
  std::vector<unsigned char> sealed;
  if (!seal(padded, deployment, sealed)) {
    // A report that cannot be sealed is never sent in any other form.
    reset(data);
    Logger::instance().error(kMonitoringLogTag, L"Не удалось зашифровать отчёт мониторинга: отчёт не отправлен");
    return {};
  }
  std::string text = Utils::JsonUtils::jsonToCStringFast(envelope(data, deployment, sealed));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Set only once the text is complete, so on both early returns the caller sees false along with
  // the empty string.
  ready = true;
  return text;
}

}  // namespace Plix10::Monitoring
