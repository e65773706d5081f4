/*
 * Takes an exclusive flock on one file and ties it to the life of a ConfigLock object, whose
 * destructor closes the descriptor and so frees the lock. The folder override and the contention
 * observer are process-wide and guarded by stateMutex.
 */
#include "trevo/pkg/settings/config_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "trevo/pkg/log/folder_modes.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Settings {
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

std::mutex stateMutex;
std::optional<std::filesystem::path> lockFolder;
std::function<void()> contentionObserver;

}  // namespace

std::filesystem::path configLockFolder() {
  {
    std::lock_guard lock(stateMutex);
    if (lockFolder) return *lockFolder;
  }
  return Shell::folderProvider()->commonAppData() / "Quen";
}

void setConfigLockFolder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(stateMutex);
  lockFolder = std::move(folder);
}

void setConfigLockContentionObserver(std::function<void()> observer) {
  std::lock_guard lock(stateMutex);
  contentionObserver = std::move(observer);
}

// Each call opens the file anew, and flock treats separate opens as rivals even within one
// process: a thread that already holds a ConfigLock would wait for itself forever.
Result<ConfigLock> ConfigLock::acquire() {
  const auto folder = configLockFolder();
  Log::makeFolders(folder);
  const auto path = (folder / "quen-agent-config").string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A lock file another account made still locks when opened for reading.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return newError("open " + path + ": " + std::strerror(errno));
  // The try without waiting only detects contention; the blocking call below settles the outcome.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::function<void()> observer;
    {
      std::lock_guard lock(stateMutex);
      // Copied so that the observer runs without stateMutex and may call the setters itself.
      observer = contentionObserver;
    }
    if (observer) observer();
    int result;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return newError("lock " + path + ": " + std::strerror(error));
    }
  }
  return ConfigLock(fd);
}

ConfigLock::~ConfigLock() {
  // A moved-from lock holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace Trevo::Settings
