// The guard around the update service's tasks (main, run, the watcher, the
// runner): a fault that ends the task is reported with its call stack,
// waited for up to 5 s, logged "%v:%s", written to standard error and ends
// the process with status 1 (a failed start must not look like success),
// so that the service manager restarts the service.
#pragma once

#include <functional>
#include <string>

namespace Trevo::Updater {

inline constexpr int kFaultStatus = 1;

void guarded(const std::function<void()>& task);

// Logs at fatal level, closes the log and ends the process with status 1.
[[noreturn]] void fatal(const std::string& message);

}  // namespace Trevo::Updater
