// Process-wide state that the Trevo services' routines share: the service
// error status that "/get_srv_info" shows, and the lock that serialises
// calls to the cloud.
#pragma once

#include <mutex>
#include <string>

namespace Trevo::Shell {

struct ServiceErrorStatus {
  std::string cloudConnectionErr;
  std::string lastTaskErr;
  bool failStatus = false;
};

// Every reader and writer goes through the lock inside.
class ServiceInfoErrors {
 public:
  ServiceErrorStatus get() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  void setCloudConnectionErr(std::string text) {
    std::lock_guard lock(mutex_);
    status_.cloudConnectionErr = std::move(text);
  }
  void setLastTask(std::string error, bool failed) {
    std::lock_guard lock(mutex_);
    status_.lastTaskErr = std::move(error);
    status_.failStatus = failed;
  }

 private:
  mutable std::mutex mutex_;
  ServiceErrorStatus status_;
};

ServiceInfoErrors& serviceInfoErrors();

// Held by every call to the cloud; std::lock_guard releases it on every exit.
std::mutex& CloudMutex();

}  // namespace Trevo::Shell
