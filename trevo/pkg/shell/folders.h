// The folders of the Trevo services. The programs were written for
// Windows' shell folders and registry; on Linux the common application data
// folder and the program files folder come from the services' folder
// provider, and the installation folder from TREVO_INSTALL_DIR.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "services/platform/error.h"
#include "services/platform/folders.h"

namespace Trevo::Shell {

// The provider every folder below is read from (tests install fixed folders).
void setFolderProvider(std::shared_ptr<Plix10::Services::Folders> folders);
std::shared_ptr<Plix10::Services::Folders> folderProvider();

// "Quen/QuenServiceAgent" in the common application data folder.
std::filesystem::path GetDefaultDataDirectory();
// "logs" in the default data root, shared by the three services.
std::filesystem::path GetDefaultLogDirectory();

// The option value, or else the default; made absolute, created (0755) and
// checked for writing. A folder that cannot be written faults with
// "Logs directory \"%v\" is not writable" / "Data directory \"%v\" is not writable".
std::filesystem::path GetLogDirectory(const std::string& option, const std::filesystem::path& fallback);
std::filesystem::path GetDataDirectory(const std::string& option, const std::filesystem::path& fallback);

// TREVO_INSTALL_DIR when set and not empty, else <program files>/Quen/Trevo.
std::filesystem::path installationDirectory();
std::filesystem::path GetBinaryDir();
std::filesystem::path GetStaticDir();
// The option value, or else "gui" in GetStaticDir; made absolute and created.
std::filesystem::path GetStaticDirectory(const std::string& option);

}  // namespace Trevo::Shell
