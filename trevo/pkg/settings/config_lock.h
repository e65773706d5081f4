// The named cross-process lock "quen-agent-config" that every writer and
// reader of the shared settings file holds: an advisory lock (flock) on a
// file of that name in one system-wide folder, so that services with
// different data folders still exclude each other.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "services/platform/error.h"

namespace Trevo::Settings {

// "<common application data>/Quen" unless a folder was set (tests).
std::filesystem::path configLockFolder();
void setConfigLockFolder(std::optional<std::filesystem::path> folder);
// Called when the lock is held elsewhere and the caller starts to wait.
void setConfigLockContentionObserver(std::function<void()> observer);

class ConfigLock {
 public:
  // Blocks until the lock is held.
  static Plix10::Services::Result<ConfigLock> acquire();
  ConfigLock(ConfigLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ConfigLock& operator=(ConfigLock&&) = delete;
  ConfigLock(const ConfigLock&) = delete;
  ~ConfigLock();

 private:
  explicit ConfigLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace Trevo::Settings
