/*
 * Drives WindowTasks with waitForEnd as the work, so a task ends only through its context: first
 * by its window's cancel, then by the owner's destructor.
 */
#include "nox/noxa/client/mqtt/window_tasks.h"

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace Nox::Mqtt {
namespace {

using Plix10::Services::Context;

bool settlesWithin20s(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WindowTasksTest, EachTaskEndsWithItsWindowAndTheRestWithTheOwner) {
  auto tasks = std::make_unique<WindowTasks>();
  for (int window = 0; window < 3; ++window) {
    auto context = Context::withCancel(Context());
    tasks->start(context, waitForEnd);
    EXPECT_EQ(tasks->running(), 1u);
    context.cancel();
    // Polled because the task's thread sets its flag some time after cancel() has been called.
    ASSERT_TRUE(settlesWithin20s([&] { return tasks->running() == 0; })) << window;
  }
  // A window that never closes ends with the owner.
  tasks->start(Context(), waitForEnd);
  EXPECT_EQ(tasks->running(), 1u);
  // The destructor joins the thread, so without its own cancel this line would block forever.
  tasks.reset();
}

}  // namespace
}  // namespace Nox::Mqtt
