/*
 * Gives each task a cancellable child of its window's context and a flag its thread sets last.
 * Later starts use that flag to collect ended threads, while the destructor cancels and joins what
 * is left.
 */
#include "nox/noxa/client/mqtt/window_tasks.h"

#include <algorithm>
#include <condition_variable>

namespace Nox::Mqtt {

void waitForEnd(const Plix10::Services::Context& context) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  // The notification is sent under the lock, so the waiter cannot wake and destroy the condition
  // variable while notify_all still uses it.
  auto subscription = context.onDone([&] {
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return done; });
}

WindowTasks::~WindowTasks() {
  std::vector<std::shared_ptr<Task>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  // All are cancelled before the first join, so the tasks wind down together.
  for (auto& task : tasks) task->context.cancel();
  for (auto& task : tasks)
    if (task->thread.joinable()) task->thread.join();
}

void WindowTasks::start(const Plix10::Services::Context& window,
                        std::function<void(const Plix10::Services::Context&)> work) {
  auto task = std::make_shared<Task>(window);
  std::vector<std::shared_ptr<Task>> ended;
  {
    std::lock_guard lock(mutex_);
    auto finished = std::stable_partition(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->finished; });
    ended.assign(finished, tasks_.end());
    tasks_.erase(finished, tasks_.end());
    tasks_.push_back(task);
    // Assigned under the lock, so a later start finds the thread set even when the work ended at
    // once.
    task->thread = std::thread([task, work = std::move(work)] {
      work(task->context);
      task->finished = true;
    });
  }
  for (auto& old : ended)
    if (old->thread.joinable()) old->thread.join();
}

size_t WindowTasks::running() const {
  std::lock_guard lock(mutex_);
  return std::count_if(tasks_.begin(), tasks_.end(), [](const auto& task) { return !task->finished; });
}

}  // namespace Nox::Mqtt
