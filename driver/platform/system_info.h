// What the driver knows about the system it runs on: system properties, the
// OS, device, application and build records, and small OS services. The
// system-information block of the log is written by the logging layer
// (driver/logging/system_info_log.h).
#pragma once

#include <cstdint>
#include <string>

#include "driver/platform/host_platform.h"

namespace Plix10::Utils::Android {

inline constexpr int kPropertyBufferSize = 128;

// Copies at most 127 bytes of the value (line feeds removed) and a closing
// zero into the caller's 128-byte buffer; the copied length, or -1 with the
// buffer unchanged when the property cannot be read.
int readSystemProperty(const char* name, char* buffer);
// The value as text; empty for a null name or an unreadable property.
std::string getSystemProperty(const char* name);
std::string getProductDevice();

}  // namespace Plix10::Utils::Android

namespace Plix10::Utils::OSUtils {

// Eight texts in UTF-8.
struct AppInfo {
  std::string id;
  std::string version_detail;
  std::string name;
  std::string file_description;
  std::string cmd;
  std::string company_name;
  std::string version;
  std::string exe;
};

struct BuildInfo {
  std::string compiler;
  std::string arch;
};

OSInfo getOSInfo();
// The Android record, from the "ro.*" properties of the host platform.
OSInfo osInfoFromProperties();
// manufacturer "/" model
std::string getDeviceInfo();
AppInfo getAppInfo();
BuildInfo getBuildInfo();

void setEnv(const std::wstring& name, const std::wstring& value);
int getCurrentPID();
std::wstring errorToString(int64_t error);
// Network byte order; the flag tells whether the text was an address.
uint32_t stringToIPv4(const std::wstring& text, bool* ok = nullptr);

}  // namespace Plix10::Utils::OSUtils
