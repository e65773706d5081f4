/*
 * Builds each path by appending fixed folder names to a root taken from the folder provider. The
 * log folder is derived from the data folder, so moving one moves the other, and the overloads
 * without an argument fetch the environment's provider and forward to the others.
 */
#include "korvel/pkg/common/data_folders.h"

#include "korvel/pkg/logger/web_logger.h"

namespace Korvel::Common {
namespace {

// Panic has to end the program here: an empty root joined to the names would give a path relative
// to the working folder, such as Quen/vkd10.
std::filesystem::path given(std::filesystem::path root) {
  if (root.empty()) Logging::Logger().Panic("can't get db path");
  return root;
}

std::filesystem::path commonRoot(const Folders& folders) { return given(folders.commonAppData()); }

}  // namespace

std::filesystem::path GetDefaultDataDirectory(const Folders& folders) {
  return commonRoot(folders) / "Quen" / "QuenPlixKorvel";
}

std::filesystem::path GetDefaultLogDirectory(const Folders& folders) {
  return GetDefaultDataDirectory(folders) / "logs";
}

std::filesystem::path GetOldServerDataBaseFile(const Folders& folders) {
  return commonRoot(folders) / "Quen" / "vkd10" / "web" / "db" / "web.s3db";
}

std::filesystem::path GetOldServerConfigFile(const Folders& folders) {
  return commonRoot(folders) / "Quen" / "vkd10" / "web" / "conf" / "settings.json";
}

std::filesystem::path GetOldServerDriverHome(const Folders& folders) {
  return given(folders.userAppData()) / "Quen" / "vkd10";
}

std::filesystem::path GetDefaultDataDirectory() {
  return GetDefaultDataDirectory(*Plix10::Services::environmentFolders());
}

std::filesystem::path GetDefaultLogDirectory() {
  return GetDefaultLogDirectory(*Plix10::Services::environmentFolders());
}

}  // namespace Korvel::Common
