// The update service's fixed folders: its program folder, its configuration
// folder and its log folder, each under the machine's known folder.
#pragma once

#include <filesystem>

#include "services/platform/folders.h"

namespace Nox::Noxu::Helpers {

using Plix10::Services::Folders;

// <program files>/NOX/Updater
std::filesystem::path GetAppDir(const Folders& folders = *Plix10::Services::environmentFolders());
// <common data>/NOX/Updater
std::filesystem::path GetConfigDir(const Folders& folders = *Plix10::Services::environmentFolders());
// <common data>/NOX/Updater/log
std::filesystem::path GetLogDir(const Folders& folders = *Plix10::Services::environmentFolders());

}  // namespace Nox::Noxu::Helpers
