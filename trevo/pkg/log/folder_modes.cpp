/*
 * Creates folders and log files whose mode the umask does not narrow, setting it again only on
 * what these functions made themselves.
 */
#include "trevo/pkg/log/folder_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Trevo::Log {
namespace fs = std::filesystem;

bool makeFolders(const fs::path& folder, mode_t mode) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::path built;
  for (const auto& part : folder) {
    built /= part;
    if (built == built.root_path() || fs::is_directory(built, ec)) continue;
    // mkdir applies the umask; the mode is set again on what it made.
    if (::mkdir(built.c_str(), mode) == 0)
      ::chmod(built.c_str(), mode);
    else if (errno != EEXIST)
      return false;
  }
  // EEXIST may come from another process's folder or from a plain file, so the result is checked.
  return fs::is_directory(folder, ec);
}

int openForAppend(const fs::path& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd >= 0) {
    ::fchmod(fd, mode);
    return fd;
  }
  if (errno != EEXIST) return -1;
  // Without O_CREAT, a file that vanished meanwhile gives -1.
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

}  // namespace Trevo::Log
