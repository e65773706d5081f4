/*
 * Gathers facts about the system, the process and the build, and wraps a few C library calls for
 * wide strings. Device facts start at the host platform's systemProperty and pass through
 * readSystemProperty, which cleans and limits them. Getters built on it see an unreadable property
 * as an empty string.
 */
#include "driver/platform/system_info.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "driver/platform/utf8.h"

namespace Plix10::Utils::Android {

// Returns the length written without the closing zero, or -1 for a null argument or a property
// that could not be read; on -1 the buffer is untouched. The caller's buffer must hold
// kPropertyBufferSize bytes.
int readSystemProperty(const char* name, char* buffer) {
  if (!name || !buffer) return -1;
  std::optional<std::string> value = hostPlatform()->systemProperty(name);
  if (!value) return -1;
  // Removes newlines anywhere in the value, including the one a command-line tool puts after its
  // output.
  value->erase(std::remove(value->begin(), value->end(), '\n'), value->end());
  // The buffer holds 127 bytes and the closing zero; a longer value is cut.
  const size_t length = std::min(value->size(), static_cast<size_t>(kPropertyBufferSize - 1));
  std::memcpy(buffer, value->data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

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

// Gives the first non-empty entry of a comma-separated list: for ",x,y" the first pass finds an
// empty entry and moves start to 1, the second returns "x". In a list without a comma, min turns
// npos into the size, so the whole text is the entry.
std::string firstListed(const std::string& list) {
  size_t start = 0;
  while (start < list.size()) {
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
  // The list takes precedence over the single-value property. "arm64-v8a,armeabi-v7a" gives
  // "arm64-v8a", which the table turns into "arm64"; a name missing from the table is kept as it
  // is.
  std::string abi = list.empty() ? Android::getSystemProperty("ro.product.cpu.abi") : firstListed(list);
  static const struct {
    const char* abi;
    const char* arch;
  } kNames[] = {
      {"armeabi", "arm"}, {"armeabi-v7a", "arm-v7"}, {"arm64-v8a", "arm64"}, {"x86", "x86"}, {"x86_64", "x64"}};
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
  // The slash is there even when a property is empty, so two unreadable ones give "/".
  return Android::getSystemProperty("ro.product.manufacturer") + "/" + Android::getSystemProperty("ro.product.model");
}

AppInfo getAppInfo() {
  AppInfo info;
  std::ifstream cmdline("/proc/self/cmdline");
  if (cmdline) {
    std::string line;
    std::getline(cmdline, line);
    // The kernel separates the arguments with zero bytes, which getline reads as ordinary
    // characters. They become spaces, and the one after the last argument is trimmed below.
    std::replace(line.begin(), line.end(), '\0', ' ');
    const auto first = line.find_first_not_of(" \n");
    if (first != std::string::npos) info.cmd = line.substr(first, line.find_last_not_of(" \n") - first + 1);
  }
  char exe[4096] = {};
  // readlink writes no closing zero; the zero-filled buffer and the byte held back supply it.
  if (readlink("/proc/self/exe", exe, sizeof(exe) - 1) > 0) info.exe = exe;
  auto platform = hostPlatform();
  // A platform that is not ready leaves id, name and version at their defaults, while cmd and exe
  // are filled regardless.
  if (platform->ready()) {
    AppIdentity identity = platform->appIdentity();
    info.id = identity.id;
    info.name = identity.name;
    info.version = identity.version;
  }
  return info;
}

BuildInfo getBuildInfo() {
  BuildInfo info;
  info.compiler = "gcc " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                  std::to_string(__GNUC_PATCHLEVEL__);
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

void setEnv(const std::wstring& name, const std::wstring& value) {
  // The final 1 makes setenv replace an existing value.
  setenv(Utf8::fromWide(name).c_str(), Utf8::fromWide(value).c_str(), 1);
}

int getCurrentPID() { return static_cast<int>(getpid()); }

std::wstring errorToString(int64_t error) {
  char buffer[256] = {};
  // This is the GNU form, which returns the text and may leave the buffer unused, so the returned
  // pointer is what counts. Just the low 32 bits of the code are used: 0x100000002 reads as error
  // 2.
  const char* text = strerror_r(static_cast<int>(static_cast<int32_t>(error & 0xFFFFFFFF)), buffer, sizeof(buffer));
  return Utf8::toWide(text ? text : "");
}

uint32_t stringToIPv4(const std::wstring& text, bool* ok) {
  in_addr address{};
  const bool parsed = inet_aton(Utf8::fromWide(text).c_str(), &address) != 0;
  if (ok) *ok = parsed;
  return parsed ? address.s_addr : 0;
}

}  // namespace Plix10::Utils::OSUtils
