/*
 * Checks random waiting without real delays: a fake time source records the sleeps asked of it.
 * Draws are sampled in bulk for their range and spread; the waiting calls are then checked for one
 * sleep under a live context, none under an ended one, and for the error they hand back.
 */
#include "nox/noxa/helpers/queue/jitter.h"

#include <chrono>

#include <gtest/gtest.h>

namespace Nox::Queue {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::FakeTime;

// The rows fix the fallbacks too: with {5s, 5s} the upper bound becomes 5s + 10s = 15s, and with
// {2s, -1s} it becomes 10s.
struct BoundsCase {
  const char* name;
  std::initializer_list<Duration> bounds;
  Duration lowest;
  Duration beyond;  // every draw stays below this
};

TEST(JitterDuration, DrawsStayWithinTheirBoundsAndSpreadOverThem) {
  const BoundsCase cases[] = {
      {"no bound", {}, 0s, 10s},
      {"three bounds count as none", {1s, 2s, 3s}, 0s, 10s},
      {"one bound", {10s}, 0s, 10s},
      {"one bound of zero", {0s}, 0s, 10s},
      {"a range", {60s, 86400s}, 60s, 86400s},
      {"equal bounds", {5s, 5s}, 5s, 15s},
      {"swapped bounds", {100000s, 86400s}, 86400s, 100000s},
      {"negative lower bound", {-5s, 3s}, 0s, 3s},
      {"negative upper bound", {2s, -1s}, 2s, 10s},
  };
  for (const auto& c : cases) {
    Duration least = Duration::max();
    Duration most = Duration::min();
    // With even draws, the chance that 4000 of them all miss one tenth of the span is 0.9^4000, so
    // the spread checks do not fail by bad luck.
    for (int i = 0; i < 4000; ++i) {
      const Duration d = JitterDuration(c.bounds);
      least = std::min(least, d);
      most = std::max(most, d);
    }
    EXPECT_GE(least, c.lowest) << c.name;
    EXPECT_LT(most, c.beyond) << c.name;
    // A generator stuck at one end would still pass the bounds.
    const Duration span = c.beyond - c.lowest;
    EXPECT_LT(least - c.lowest, span / 10) << c.name;
    EXPECT_GT(most - c.lowest, span * 9 / 10) << c.name;
  }
}

TEST(JitterLock, SleepsOneDrawOnTheTimeSourceAndReportsAnEndedContext) {
  FakeTime time;
  EXPECT_EQ(JitterLock(Context(), {10s}, time), nullptr);
  // Must stop the test on failure, since the next line reads element 0.
  ASSERT_EQ(time.sleeps().size(), 1u);
  EXPECT_LT(time.sleeps()[0], 10s);

  // An ended context is reported before any sleep.
  Context ended = Context::withCancel(Context());
  ended.cancel();
  EXPECT_EQ(JitterLock(ended, {10s}, time), ended.err());
  EXPECT_EQ(time.sleeps().size(), 1u);
}

TEST(Jitter, RunsTheFunctionOnlyAfterAWaitThatGaveNoError) {
  FakeTime time;
  int runs = 0;
  const Error failure = Plix10::Services::newError("boom");
  EXPECT_EQ(Jitter(
                Context(),
                [&] {
                  ++runs;
                  return failure;
                },
                {1s}, time),
            failure);
  EXPECT_EQ(runs, 1);

  Context ended = Context::withCancel(Context());
  ended.cancel();
  // The function itself returns no error here, so a non-null result can come only from the wait.
  EXPECT_NE(Jitter(
                ended,
                [&] {
                  ++runs;
                  return Error();
                },
                {1s}, time),
            nullptr);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace Nox::Queue
