// Where the web server keeps its data and logs, and where the previous
// generation of the server kept its database, settings and driver files
// (read once by the migration). The roots come from the services' known
// folders; a root that the provider cannot give stops the program.
#pragma once

#include <filesystem>

#include "services/platform/folders.h"

namespace Korvel::Common {

using Plix10::Services::Folders;

// <common application data>/Quen/QuenPlixKorvel
std::filesystem::path GetDefaultDataDirectory(const Folders& folders);
// <data folder>/logs
std::filesystem::path GetDefaultLogDirectory(const Folders& folders);
// <common application data>/Quen/vkd10/web/db/web.s3db
std::filesystem::path GetOldServerDataBaseFile(const Folders& folders);
// <common application data>/Quen/vkd10/web/conf/settings.json
std::filesystem::path GetOldServerConfigFile(const Folders& folders);
// <user application data>/Quen/vkd10
std::filesystem::path GetOldServerDriverHome(const Folders& folders);

// The same from the environment's provider.
std::filesystem::path GetDefaultDataDirectory();
std::filesystem::path GetDefaultLogDirectory();

}  // namespace Korvel::Common
