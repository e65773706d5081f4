/*
 * Works out the folders of the services from an option, the environment or a replaceable folder
 * provider. The plain getters only join paths, while those that take an option also create the
 * folder, and the log and data ones fault if it cannot be written. The provider is the one piece
 * of shared state and is guarded by a mutex.
 */
#include "trevo/pkg/shell/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "trevo/pkg/log/folder_modes.h"

namespace Trevo::Shell {
namespace fs = std::filesystem;
using Plix10::Services::Fault;

namespace {

std::mutex providerMutex;
std::shared_ptr<Plix10::Services::Folders> provider;

// Absolute, created with mode 0755 (parents too, whatever the umask).
fs::path madeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) absolute = folder;
  Log::makeFolders(absolute);
  return absolute;
}

fs::path writableFolder(const std::string& option, const fs::path& fallback, const char* what) {
  const fs::path folder = madeFolder(option.empty() ? fallback : fs::path(option));
  std::error_code ec;
  // A folder that could not be created is noticed here, because madeFolder does not report it.
  // Making files in a folder takes both the write and the search permission.
  if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0)
    throw Fault(std::string(what) + " directory \"" + folder.string() + "\" is not writable");
  return folder;
}

}  // namespace

void setFolderProvider(std::shared_ptr<Plix10::Services::Folders> folders) {
  std::lock_guard lock(providerMutex);
  provider = std::move(folders);
}

std::shared_ptr<Plix10::Services::Folders> folderProvider() {
  std::lock_guard lock(providerMutex);
  // Hands out shared ownership, so a caller's provider stays alive even if another thread replaces
  // it meanwhile.
  return provider ? provider : Plix10::Services::environmentFolders();
}

fs::path GetDefaultDataDirectory() {
  const auto common = folderProvider()->commonAppData();
  if (common.empty()) throw Fault("can't get db path");
  return common / "Quen" / "QuenServiceAgent";
}

fs::path GetDefaultLogDirectory() { return GetDefaultDataDirectory() / "logs"; }

fs::path GetLogDirectory(const std::string& option, const fs::path& fallback) {
  return writableFolder(option, fallback, "Logs");
}

fs::path GetDataDirectory(const std::string& option, const fs::path& fallback) {
  return writableFolder(option, fallback, "Data");
}

fs::path installationDirectory() {
  // The variable is read at every call, so a change takes effect at once. An empty value counts as
  // not set.
  if (const char* folder = std::getenv("TREVO_INSTALL_DIR"); folder && *folder) return folder;
  return folderProvider()->programFiles() / "Quen" / "Trevo";
}

fs::path GetBinaryDir() { return installationDirectory() / "bin"; }

fs::path GetStaticDir() { return installationDirectory() / "static"; }

fs::path GetStaticDirectory(const std::string& option) {
  return madeFolder(option.empty() ? GetStaticDir() / "gui" : fs::path(option));
}

}  // namespace Trevo::Shell
