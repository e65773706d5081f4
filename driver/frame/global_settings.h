// The driver's deployment values (the statistics service, the update server)
// come from one machine-wide JSON file that the installation writes; none is
// built into the library. The file is read anew at each question, so an
// installation can change it while an application runs.
#pragma once

#include <string>

namespace Plix10::GlobalSettings {

inline constexpr const char* kDefaultFile = "/etc/plix10/global_settings.json";

// The file read: kDefaultFile unless a test pointed the driver elsewhere.
std::string filePath();
// Test seam: reads another file from now on; empty restores the default.
void setFilePathForTesting(const std::string& path);

// The string at a dotted path of nested objects ("monitoring.host" is the
// member "host" of the object "monitoring"); empty when the file cannot be
// read, is not JSON, or the member is missing or not a string. Never throws
// and never logs the value: these are secrets.
std::string value(const std::string& dottedPath);

}  // namespace Plix10::GlobalSettings
