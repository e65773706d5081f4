#include "nox/noxa/storage/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace Nox::Storage {

using Plix10::Services::newError;

FileLock::~FileLock() {
  // Closing the descriptor lets go of the lock.
  ::close(descriptor_);
}

Plix10::Services::Result<std::unique_ptr<FileLock>> FileLock::acquire(const std::string& path,
                                                                      std::chrono::milliseconds wait) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return newError("open " + path + ": " + std::strerror(errno));
  auto lock = std::make_unique<FileLock>(Opened{}, descriptor);
  // The holder is another process, so its release cannot be waited on:
  // ask again at short intervals until the wait is over.
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return newError("flock " + path + ": " + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= until) return newError("timeout");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace Nox::Storage
