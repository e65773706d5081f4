// The advisory lock that keeps a second agent process away from the
// storage file while one has it open. LMDB itself would let two processes
// share the file; the agent's start-up relies on being alone with it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "services/platform/error.h"

namespace Nox::Storage {

class FileLock {
 public:
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens or makes the file (mode 0600) and takes its lock, waiting up to
  // wait for a holder to let go; "timeout" when it never does.
  static Plix10::Services::Result<std::unique_ptr<FileLock>> acquire(const std::string& path,
                                                                     std::chrono::milliseconds wait);

 private:
  struct Opened {};

 public:
  FileLock(Opened, int descriptor) : descriptor_(descriptor) {}

 private:
  int descriptor_;
};

}  // namespace Nox::Storage
