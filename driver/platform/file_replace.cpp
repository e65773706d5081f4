/*
 * Writes the content to a temporary file, syncs it, renames it over the target and syncs the
 * folder. The data must be synced before the rename, or a power cut could leave the new name on
 * incomplete content.
 */
#include "driver/platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Plix10::Utils {
namespace {

// Takes the error as a value because unlink may change errno.
FileReplaceResult failed(const std::string& temporaryPath, int error) {
  ::unlink(temporaryPath.c_str());
  FileReplaceResult result;
  result.reason = std::strerror(error);
  return result;
}

// The rename itself lives in the folder's entries; without this a power cut
// may still bring back the old name.
void syncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "a.json" gives ".", "/a.json" gives "/" and "/d/a.json" gives "/d".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Ignored, since the rename has already succeeded.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileReplaceResult replaceFileContent(const std::string& path, std::string_view content,
                                     const std::string& temporaryPath) {
  const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    FileReplaceResult result;
    result.openFailed = true;
    result.reason = std::strerror(errno);
    return result;
  }
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close can overwrite errno; a write of zero bytes sets none, so EIO stands in.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return failed(temporaryPath, error);
    }
    // A short write continues from here.
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(temporaryPath, error);
  }
  if (::close(fd) != 0) return failed(temporaryPath, errno);
  if (::rename(temporaryPath.c_str(), path.c_str()) != 0) return failed(temporaryPath, errno);
  syncFolderOf(path);
  FileReplaceResult result;
  result.written = true;
  return result;
}

}  // namespace Plix10::Utils
