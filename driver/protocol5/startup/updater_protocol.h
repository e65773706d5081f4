// The online updater's side of the update server's protocol: where the
// server is, the requests it takes, the two cache files in which a
// downloaded firmware waits, and the key that opens a cached image. The
// server's location and the key are deployment values of the global
// settings file, read anew at each use and never logged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <json/value.h>

#include "driver/protocol5/startup/updater_backend.h"

namespace Plix10::FiscalPrinter::Quen {

inline constexpr int kUpdaterPort = 17043;
inline constexpr const char* kUpdaterTag = "Updater";

// Leaves both untouched when no host is configured; a settings file that
// names the updater without a host gives the empty host.
void updaterHost(std::string& host, int& port);
// Test seam: the server's port from now on; 0 restores the real one.
void setUpdaterPortForTesting(int port);

struct UpdaterKey {
  std::array<uint8_t, 32> key{};
  std::array<uint8_t, 16> iv{};
};
// Nothing when the key or the vector is missing or not hexadecimal text of
// its length; that is said once per process in the log, without the values.
std::optional<UpdaterKey> updaterKey();
// Whether the server, the key and the vector are all set.
bool isUpdaterConfigured();

// A serial number from the register names a cache file only when it is a
// plain name: not empty, no separator, no "..", no control character.
bool isCacheableSerial(const std::wstring& serial);
// Paths in the updater cache folder; empty for a serial number that names
// no file.
std::string getUpdateJson(const std::wstring& serial);
std::string getUpdateCon(const std::wstring& serial);

// The whole request: the lines of the head, then the body unchanged.
std::string updaterRequest(const std::string& path, const std::string& host, int port, const std::string& body);
// Compact JSON, members sorted, with the final line feed.
std::string registrationBody(const IUpdaterBackend::DeviceInfo& info, const std::string& cachedVersion);
std::string startStatusBody(const std::wstring& serial);
std::string progressStatusBody(const std::wstring& serial, double progress, const std::wstring& message);
std::string finishStatusBody(bool error, const std::wstring& serial, const std::wstring& message);

// What the registration answer asks: 1 download, 2 install at once, any
// other number (or none) nothing. `store` says whether the firmware goes to
// the cache: a download needs both members present, an installation stores
// whatever came (a missing version is null, missing data empty).
struct RegistrationAnswer {
  int action = 0;
  bool store = false;
  Json::Value version;
  std::string data;  // the Base64 text
};
// Nothing for an answer that is not a JSON object or whose action is not a
// number.
std::optional<RegistrationAnswer> readRegistrationAnswer(std::string_view text);

}  // namespace Plix10::FiscalPrinter::Quen
