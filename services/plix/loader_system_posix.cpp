#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "services/plix/loader_system.h"

namespace Plix10::Services::Plix {

const char* const libraryFileName = "libplix10.so";

Result<std::string> executablePath() {
  // The link resolves to the program's own file even when it was started
  // through a symbolic link or a relative path.
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return newError(std::strerror(errno));
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

Result<bool> isFolder(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return newError(std::strerror(errno));
  return S_ISDIR(status.st_mode);
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string folderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

Result<LoadedModule> openModule(const std::string& path) {
  // RTLD_LOCAL: the library's symbols stay its own; every call goes
  // through the table.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = ::dlerror();
    return newError(text ? text : "unknown error");
  }
  return LoadedModule{handle};
}

void* findEntry(LoadedModule module, const char* name) { return ::dlsym(module.handle, name); }

std::string installedLibraryPath() {
  // The same variable that the 1C add-in reads; an empty value counts as
  // none, so that no library is ever taken from the current folder.
  const char* folder = std::getenv("PLIX10_INSTALL_DIR");
  if (!folder || !*folder) return libraryFileName;
  return joinPath(joinPath(folder, "lib"), libraryFileName);
}

}  // namespace Plix10::Services::Plix
