/*
 * Derives the paths from the folders passed in, with the log folder built on the configuration
 * folder; nothing is created on disk.
 */
#include "nox/noxu/helpers/folders.h"

namespace Nox::Noxu::Helpers {

std::filesystem::path GetAppDir(const Folders& folders) { return folders.programFiles() / "NOX" / "Updater"; }

std::filesystem::path GetConfigDir(const Folders& folders) { return folders.commonAppData() / "NOX" / "Updater"; }

std::filesystem::path GetLogDir(const Folders& folders) { return GetConfigDir(folders) / "log"; }

}  // namespace Nox::Noxu::Helpers
