// Folders and files made on demand: the configuration, log and installer
// folders exist before anything is written into them.
#pragma once

#include <filesystem>

#include "services/platform/error.h"

namespace Nox::Noxu::Helpers {

// Makes the folder and its missing parents with the mode when the path does
// not exist. An existing path, or one that cannot be examined for a reason
// other than its absence, counts as success.
Plix10::Services::Error CheckOrCreateDir(const std::filesystem::path& path, std::filesystem::perms mode);

// Makes the parent folders (with the mode) and the empty file (0600) when
// missing. True when the file existed already.
Plix10::Services::Result<bool> CheckOrCreateFile(const std::filesystem::path& path, std::filesystem::perms mode);

}  // namespace Nox::Noxu::Helpers
