/*
 * Collects facts about the device, the operating system, the running process and the library
 * build, and writes a summary to the log. Property reads go through readSystemProperty, which asks
 * the host platform and cuts the value to a fixed buffer. Missing facts mostly end up as empty
 * strings rather than errors, so callers get partly filled structures. A few small wrappers for
 * the environment, process id, error texts and IPv4 parsing complete the set.
 */
#include "driver/ports/system_info.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils::Android {

// Returns the length stored, or -1 when an argument is null or the property is missing; in that
// case the buffer is left untouched. The caller must supply at least kPropertyBufferSize bytes.
// Newlines are removed wherever they stand, before the length is measured.
int readSystemProperty(const char* name, char* buffer) {
  if (!name || !buffer) return -1;
  std::optional<std::string> value = hostPlatform()->systemProperty(name);
  if (!value) return -1;
  value->erase(std::remove(value->begin(), value->end(), '\n'), value->end());
  // The buffer holds 127 bytes and the closing zero; a longer value is cut.
  const size_t length = std::min(value->size(), static_cast<size_t>(kPropertyBufferSize - 1));
  std::memcpy(buffer, value->data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

// A missing property and an empty one both come back as an empty string; use readSystemProperty to
// tell them apart.
std::string getSystemProperty(const char* name) {
  if (!name) return {};
  char buffer[kPropertyBufferSize] = {};
  const int length = readSystemProperty(name, buffer);
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

std::string getProductDevice() { return getSystemProperty("ro.product.device"); }

}  // namespace Plix10::Utils::Android

namespace Plix10::Utils::OSUtils {

namespace {

// Returns the first non-empty item of a comma-separated list. For ",,arm64-v8a,x86" the commas at
// 0 and 1 are stepped over, then the item from 2 to 11 is returned.
std::string firstListed(const std::string& list) {
  size_t start = 0;
  while (start < list.size()) {
    // With no comma left, find gives npos, and min turns that into the end of the list.
    const size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) return list.substr(start, comma - start);
    start = comma + 1;
  }
  return {};
}

}  // namespace

OSInfo osInfoFromProperties() {
  OSInfo info;
  info.type = "android";
  const std::string list = Android::getSystemProperty("ro.product.cpu.abilist");
  // The single-ABI property is read only when the list property is empty. An ABI that isn't in the
  // table below is passed on unchanged as the architecture.
  std::string abi = list.empty() ? Android::getSystemProperty("ro.product.cpu.abi") : firstListed(list);
  static const struct {
    const char* abi;
    const char* arch;
  } kNames[] = {{"armeabi", "arm"}, {"armeabi-v7a", "arm-v7"}, {"arm64-v8a", "arm64"}, {"x86", "x86"},
                {"x86_64", "x64"}};
  for (const auto& name : kNames) {
    if (abi == name.abi) {
      abi = name.arch;
      break;
    }
  }
  info.arch = abi;
  info.version = Android::getSystemProperty("ro.build.version.sdk");
  return info;
}

OSInfo getOSInfo() { return hostPlatform()->osInfo(); }

std::string getDeviceInfo() {
  return Android::getSystemProperty("ro.product.manufacturer") + "/" + Android::getSystemProperty("ro.product.model");
}

// Each source is optional: when a read fails or the platform isn't ready, the fields it would fill
// keep their defaults.
AppInfo getAppInfo() {
  AppInfo info;
  std::ifstream cmdline("/proc/self/cmdline");
  if (cmdline) {
    std::string line;
    std::getline(cmdline, line);
    // The kernel separates the arguments with zero bytes; as spaces they read as one command line,
    // and trim drops the one left at the end.
    std::replace(line.begin(), line.end(), '\0', ' ');
    info.cmd = StringUtils::trim(line, true, true, " \n");
  }
  char exe[4096] = {};
  // readlink adds no closing zero, so the zeroed array and the byte held back supply it.
  if (readlink("/proc/self/exe", exe, sizeof(exe) - 1) > 0) info.exe = exe;
  auto platform = hostPlatform();
  if (platform->ready()) {
    AppIdentity identity = platform->appIdentity();
    info.id = identity.id;
    info.name = identity.name;
    info.version = identity.version;
  }
  return info;
}

// Fixed at compile time: this is the architecture the library was built for, which can differ from
// the device's own, as with a 32-bit build on a 64-bit system.
BuildInfo getBuildInfo() {
  BuildInfo info;
  info.compiler = StringUtils::format("gcc %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#if defined(__x86_64__)
  info.arch = "x64";
#elif defined(__i386__)
  info.arch = "x86";
#elif defined(__aarch64__)
  info.arch = "arm64";
#elif defined(__arm__)
  info.arch = "arm";
#else
  info.arch = "unknown";
#endif
  return info;
}

void logSystemInfo(const char* category) {
  // The order here must match the indexes used below, and the count must match the 7 in the array
  // and the loop.
  static const char* const kNames[] = {"ro.product.board",        "ro.product.cpu.abi", "ro.product.manufacturer",
                                       "ro.product.model",        "ro.product.device",  "ro.build.version.release",
                                       "ro.build.version.sdk"};
  std::string values[7];
  char buffer[Android::kPropertyBufferSize] = {};
  for (int i = 0; i < 7; ++i) {
    const int length = Android::readSystemProperty(kNames[i], buffer);
    // The buffer is reused, so copying by length keeps out remains of an earlier value; a missing
    // property leaves its string empty.
    if (length > 0) values[i].assign(buffer, static_cast<size_t>(length));
  }
  const std::string& board = values[0];
  const std::string& abi = values[1];
  const std::string& manufacturer = values[2];
  const std::string& model = values[3];
  const std::string& device = values[4];
  const std::string& release = values[5];
  const std::string& sdk = values[6];

  const std::string processor = board + " / " + abi;
  std::string deviceText = manufacturer + " / " + model;
  if (!device.empty()) deviceText += " (" + device + ")";
  const std::string osText = release + " / sdk " + sdk;
  const BuildInfo build = getBuildInfo();

  Logger& logger = Logger::instance();
  logger.info(category, L"Информация о системе");
  logger.info(category, L"Версия ОС: %ls", Encodings::utf8_to_wstr(osText).c_str());
  logger.info(category, L"Устройство: %ls", Encodings::utf8_to_wstr(deviceText).c_str());
  logger.info(category, L"Центральный процессор: %ls", Encodings::utf8_to_wstr(processor).c_str());
  logger.info(category, L"Сборка библиотеки: %ls; собрана с помощью %ls", Encodings::utf8_to_wstr(build.arch).c_str(),
              Encodings::utf8_to_wstr(build.compiler).c_str());
}

// The final 1 makes setenv replace an existing value.
void setEnv(const std::wstring& name, const std::wstring& value) {
  setenv(Encodings::to_char(name, Encodings::Utf8).c_str(), Encodings::to_char(value, Encodings::Utf8).c_str(), 1);
}

int getCurrentPID() { return static_cast<int>(getpid()); }

std::wstring errorToString(int64_t error) {
  char buffer[256] = {};
  // Only the low 32 bits count, read as signed: 0x100000002 becomes 2. The returned text may lie
  // outside buffer, so it is read through the pointer.
  const char* text = strerror_r(static_cast<int>(static_cast<int32_t>(error & 0xFFFFFFFF)), buffer, sizeof(buffer));
  return Encodings::utf8_to_wstr(text ? text : "");
}

uint32_t stringToIPv4(const std::wstring& text, bool* ok) {
  in_addr address{};
  const bool parsed = inet_aton(Encodings::to_char(text, Encodings::Utf8).c_str(), &address) != 0;
  if (ok) *ok = parsed;
  return parsed ? address.s_addr : 0;
}

}  // namespace Plix10::Utils::OSUtils
