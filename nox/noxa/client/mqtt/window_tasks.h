// The tasks of connection windows: each runs on a thread of its own with a
// context that ends with its window, and those of closed windows are let go
// at the next start, so that threads do not pile up with the windows.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "services/platform/context.h"

namespace Nox::Mqtt {

// Blocks until the context ends.
void waitForEnd(const Plix10::Services::Context& context);

class WindowTasks {
 public:
  WindowTasks() = default;
  // Ends every task's context and waits for the tasks.
  ~WindowTasks();
  WindowTasks(const WindowTasks&) = delete;
  WindowTasks& operator=(const WindowTasks&) = delete;

  // Runs work(context of the task) on a new thread.
  void start(const Plix10::Services::Context& window, std::function<void(const Plix10::Services::Context&)> work);
  size_t running() const;

 private:
  struct Task {
    explicit Task(const Plix10::Services::Context& window) : context(Plix10::Services::Context::withCancel(window)) {}
    Plix10::Services::Context context;
    std::atomic<bool> finished{false};
    std::thread thread;
  };

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Task>> tasks_;
};

}  // namespace Nox::Mqtt
