/*
 * Runs two small futures on real threads to check how a run ends: with a result, with a driver
 * error, or by cancellation. Results are read only after the worker is joined.
 */
#include "driver/utils/threading/future.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace Plix10::Utils::Threading {
namespace {

struct Doubling : Future<int, int> {
  explicit Doubling(int value) : Future(value, "TEST") {}
  // Joins while this object is still whole; the base destructor would do so only after run's
  // override is gone.
  ~Doubling() override { cancelThread(); }
  int run(const int& value) override {
    if (value < 0) throw Exception(411, L"negative");
    return value * 2;
  }
};

// Runs until cancelled.
struct Endless : Future<int, int> {
  Endless() : Future(0, "TEST") {}
  // Stopping alone never sets the flag that run polls, so the join would wait forever without this
  // cancel.
  ~Endless() override { cancelThread(); }
  int run(const int&) override {
    while (!isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    throw Exception(403, L"cancelled");
  }
};

// Gives up silently after 20 seconds, so a caller must check isEnded itself.
void waitEnded(const Future<int, int>& future) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!future.isEnded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(FutureTest, LeavesItsResultOrItsFailure) {
  Doubling good(21);
  ASSERT_TRUE(good.start());
  waitEnded(good);
  ASSERT_TRUE(good.isEnded());
  good.stopThread();
  EXPECT_FALSE(good.isFailed());
  EXPECT_EQ(good.result(), 42);

  Doubling bad(-1);
  ASSERT_TRUE(bad.start());
  waitEnded(bad);
  bad.stopThread();
  EXPECT_TRUE(bad.isFailed());
  EXPECT_EQ(bad.failureCode(), 411);
  EXPECT_EQ(bad.failure(), L"negative");
}

TEST(FutureTest, CancelEndsARunningThread) {
  Endless endless;
  ASSERT_TRUE(endless.start());
  // Holds even if the worker has not begun yet, as start clears both end flags before creating the
  // thread.
  EXPECT_FALSE(endless.isEnded());
  endless.cancelThread();
  EXPECT_TRUE(endless.isEnded());
  EXPECT_TRUE(endless.isCancelled());
  EXPECT_TRUE(endless.isFailed());
}

}  // namespace
}  // namespace Plix10::Utils::Threading
