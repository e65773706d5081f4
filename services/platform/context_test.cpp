#include "services/platform/context.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "services/platform/time_source.h"

namespace Plix10::Services {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenWithGoText) {
  Context root;
  Context parent = Context::withCancel(root);
  Context child = Context::withCancel(parent);
  int called = 0;
  auto subscription = child.onDone([&] { ++called; });
  EXPECT_FALSE(child.done());
  parent.cancel();
  EXPECT_TRUE(child.done());
  EXPECT_EQ(child.err(), contextCanceled());
  EXPECT_EQ(errorText(child.err()), "context canceled");
  EXPECT_EQ(called, 1);
  parent.cancel();
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(root.done());
  // A subscription made after the end runs at once.
  auto late = child.onDone([&] { ++called; });
  EXPECT_EQ(called, 2);
}

// A subscription dropped while another thread runs its action must not
// return before the action has finished: the action may read what the
// subscription's owner destroys next.
TEST(Context, DroppingASubscriptionWaitsForItsRunningAction) {
  Context ctx = Context::withCancel(Context());
  std::atomic<bool> started{false}, release{false}, finished{false}, dropping{false};
  auto subscription = std::make_unique<Context::Subscription>(ctx.onDone([&] {
    started = true;
    while (!release) std::this_thread::yield();
    finished = true;
  }));
  std::thread canceller([&] { ctx.cancel(); });
  while (!started) std::this_thread::yield();
  bool finishedWhenDropped = false;
  std::thread dropper([&] {
    dropping = true;
    subscription.reset();
    finishedWhenDropped = finished;
  });
  while (!dropping) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);  // gives a faulty drop the chance to return early
  release = true;
  dropper.join();
  canceller.join();
  EXPECT_TRUE(finishedWhenDropped);
}

// Assigning over a subscription ends the old one: its action is not called.
// An action may also drop its own subscription without waiting for itself.
TEST(Context, AssigningOverASubscriptionEndsTheOldOne) {
  Context ctx = Context::withCancel(Context());
  int oldCalls = 0, newCalls = 0;
  Context::Subscription subscription = ctx.onDone([&] { ++oldCalls; });
  subscription = ctx.onDone([&] {
    ++newCalls;
    subscription = Context::Subscription();
  });
  ctx.cancel();
  EXPECT_EQ(oldCalls, 0);
  EXPECT_EQ(newCalls, 1);
}

TEST(Context, DeadlineOnTheFakeClock) {
  auto time = std::make_shared<FakeTime>();
  Context context = Context::withTimeout(Context(), 10s, time);
  Context child = Context::withCancel(context);
  EXPECT_FALSE(child.done());
  ASSERT_TRUE(child.deadline());
  // A sleep longer than the deadline stops there and reports the end.
  EXPECT_FALSE(time->sleep(1h, child));
  EXPECT_EQ(child.err(), contextDeadlineExceeded());
  EXPECT_EQ(errorText(context.err()), "context deadline exceeded");
  // A later, looser deadline never widens the parent's.
  Context loose = Context::withDeadline(Context(), time->now() + 1h, time);
  Context tight = Context::withDeadline(loose, time->now() + 1s, time);
  EXPECT_EQ(*tight.deadline(), time->now() + 1s);
  Context wider = Context::withDeadline(tight, time->now() + 2h, time);
  EXPECT_EQ(*wider.deadline(), time->now() + 1s);
}

TEST(ContextValues, FoundThroughTheParentChainNearestFirst) {
  const ContextKey<std::string> user("user");
  const ContextKey<int> attempt("attempt");
  Context root;
  Context withUser = Context::withValue(root, user, std::string("alice"));
  // Values pass through children of every kind, deadline ones included.
  auto time = std::make_shared<FakeTime>();
  Context timed = Context::withTimeout(Context::withCancel(withUser), 1s, time);
  Context withAttempt = Context::withValue(timed, attempt, 3);
  ASSERT_TRUE(withAttempt.value(user));
  EXPECT_EQ(*withAttempt.value(user), "alice");
  EXPECT_EQ(*withAttempt.value(attempt), 3);
  // A parent never sees what its children carry.
  EXPECT_FALSE(withUser.value(attempt));
  EXPECT_FALSE(root.value(user));
  // A child's value hides its parent's without changing it.
  Context shadowed = Context::withValue(withAttempt, user, std::string("bob"));
  EXPECT_EQ(*shadowed.value(user), "bob");
  EXPECT_EQ(*withAttempt.value(user), "alice");
}

TEST(ContextValues, KeysAreDistinctEvenWithTheSameTypeAndName) {
  // Keys of different types are numbered from one counter: a per-type
  // count would let an int key read a string key's slot.
  const ContextKey<std::string> first("name");
  const ContextKey<std::string> second("name");
  const ContextKey<int> other("name");
  Context context = Context::withValue(Context(), first, std::string("one"));
  EXPECT_FALSE(context.value(second));
  EXPECT_FALSE(context.value(other));
  const ContextKey<std::string> copy = first;
  EXPECT_EQ(*context.value(copy), "one");
}

TEST(ContextValues, ValueChildEndsWithItsParentButNeverEndsIt) {
  const ContextKey<int> key("key");
  Context parent = Context::withCancel(Context());
  Context child = Context::withValue(parent, key, 1);
  child.cancel();
  EXPECT_TRUE(child.done());
  EXPECT_FALSE(parent.done());

  Context sibling = Context::withValue(parent, key, 2);
  parent.cancel();
  EXPECT_EQ(sibling.err(), contextCanceled());
  // The value outlives the end of the context.
  EXPECT_EQ(*sibling.value(key), 2);
}

TEST(TimeSource, FakeSleepsAreRecordedAndManualSleepsWaitForAdvance) {
  auto time = std::make_shared<FakeTime>();
  const auto start = time->now();
  EXPECT_TRUE(time->sleep(5s, Context()));
  EXPECT_TRUE(time->sleep(250ms, Context()));
  EXPECT_EQ(time->now() - start, 5250ms);
  EXPECT_EQ(time->sleeps(), (std::vector<std::chrono::nanoseconds>{5s, 250ms}));

  auto manual = std::make_shared<FakeTime>(start, true);
  bool finished = false;
  std::thread sleeper([&] { finished = manual->sleep(1min, Context()); });
  ASSERT_TRUE(manual->waitForSleepers(1));
  manual->advance(30s);
  manual->advance(30s);
  sleeper.join();
  EXPECT_TRUE(finished);

  Context context = Context::withCancel(Context());
  bool cancelledSleep = true;
  std::thread cancelled([&] { cancelledSleep = manual->sleep(1h, context); });
  ASSERT_TRUE(manual->waitForSleepers(1));
  context.cancel();
  cancelled.join();
  EXPECT_FALSE(cancelledSleep);
}

TEST(TimeSource, SystemSleepEndsWithItsContext) {
  Context context = Context::withCancel(Context());
  std::thread canceller([&] { context.cancel(); });
  EXPECT_FALSE(systemTime()->sleep(1h, context));
  canceller.join();
}

TEST(Ticker, TicksEveryPeriodAndSkipsMissedTicks) {
  auto time = std::make_shared<FakeTime>();
  const auto start = time->now();
  Ticker ticker(time, 10s);
  ASSERT_TRUE(ticker.next(Context()));
  EXPECT_EQ(time->now() - start, 10s);
  time->advance(35s);  // work took longer than three periods
  ASSERT_TRUE(ticker.next(Context()));
  EXPECT_EQ(time->now() - start, 45s);  // the late tick at once
  ASSERT_TRUE(ticker.next(Context()));
  EXPECT_EQ(time->now() - start, 55s);
  Context ended = Context::withCancel(Context());
  ended.cancel();
  EXPECT_FALSE(ticker.next(ended));
}

}  // namespace
}  // namespace Plix10::Services
