#include "driver/utils/threading/thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/logging/logger.h"
#include "driver/logging/thread_registry.h"
#include "driver/utils/exception.h"
#include "driver/utils/threading/refusing_thread_test_util.h"
#include "driver/utils/threading/thread_names.h"

namespace Plix10::Utils::Threading {
namespace {

// Generous: the machines that run the tests are shared and loaded.
constexpr auto kThreadStopDeadline = std::chrono::seconds(60);

bool waitUntilThreadState(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kThreadStopDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

using LogTest::LogCapture;

// A routine that counts its steps and runs an optional action in each.
class CountingRoutine : public Routine {
 public:
  void thread_routine() override {
    int step = ++steps;
    if (action) action(step);
  }
  void cancel() override { ++cancels; }

  std::atomic<int> steps{0};
  std::atomic<int> cancels{0};
  std::function<void(int)> action;
};

// Owns a thread over a routine and stops it on every way out of a test.
struct Worker {
  explicit Worker(const std::string& name) : thread(Thread::create(&routine, name)) {}
  ~Worker() { thread->stop(); }
  CountingRoutine routine;
  std::unique_ptr<Thread> thread;
};

TEST(ThreadTest, CreatedThreadIsStoppedAndStopWithoutStartDoesNothing) {
  Worker worker("IDLE");
  EXPECT_TRUE(worker.thread->isStopped());
  EXPECT_FALSE(worker.thread->isStopRequested());
  worker.thread->stop();
  worker.thread->stop();
  EXPECT_TRUE(worker.thread->isStopped());
  EXPECT_EQ(worker.routine.steps, 0);
}

TEST(ThreadTest, CountedRunsEndByThemselvesAndLogStartAndEnd) {
  LogCapture log;
  Worker worker("CNT3");
  ASSERT_EQ(worker.thread->start(0, 3), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  EXPECT_EQ(worker.routine.steps, 3);
  EXPECT_TRUE(worker.thread->isEnded());

  auto started = log.matching(L"Начато выполнение потока    CNT3:");
  auto ended = log.matching(L"Завершение выполнения потока    CNT3:");
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(started[0].category, "FiscalPrinter");
  EXPECT_EQ(started[0].level, Logger::Info);
  EXPECT_EQ(ended[0].category, "FiscalPrinter");

  // A joined thread may be started again with new values.
  worker.thread->stop();
  ASSERT_EQ(worker.thread->start(-5, 2), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  EXPECT_EQ(worker.routine.steps, 5);
}

TEST(ThreadTest, RunCountZeroNeverRunsTheStep) {
  LogCapture log;
  Worker worker("ZERO");
  ASSERT_EQ(worker.thread->start(0, 0), 0);
  EXPECT_TRUE(worker.thread->isEnded());
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  worker.thread->stop();
  EXPECT_EQ(worker.routine.steps, 0);
  EXPECT_EQ(log.matching(L"Начато выполнение потока    ZERO:").size(), 1u);
  EXPECT_EQ(log.matching(L"Завершение выполнения потока    ZERO:").size(), 1u);
}

TEST(ThreadTest, EndlessThreadRunsUntilStopped) {
  Worker worker("ENDLESS");
  ASSERT_EQ(worker.thread->start(0, -1), 0);
  EXPECT_TRUE(worker.thread->isEnded());  // only counted threads look at it
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.routine.steps >= 5; }));
  EXPECT_FALSE(worker.thread->isStopped());
  worker.thread->stop();
  EXPECT_TRUE(worker.thread->isStopped());
  EXPECT_TRUE(worker.thread->isStopRequested());
  int steps = worker.routine.steps;
  EXPECT_GE(steps, 5);
  worker.thread->stop();  // a second stop neither waits nor fails
  EXPECT_EQ(worker.routine.steps, steps);
}

TEST(ThreadTest, ShortPauseRunsAgain) {
  // A pause under one slice is slept whole between runs.
  Worker worker("P99");
  ASSERT_EQ(worker.thread->start(99, 3), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  EXPECT_EQ(worker.routine.steps, 3);
}

TEST(ThreadTest, SlicedPauseRunsAgain) {
  Worker worker("P150");
  ASSERT_EQ(worker.thread->start(150, 2), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  EXPECT_EQ(worker.routine.steps, 2);
}

// Runs `stop` on a helper thread and reports whether it returned before the
// deadline; a worker that slept its whole ten-minute pause would not.
bool stopsBeforeDeadline(Thread& thread) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread stopper([&thread, done] {
    thread.stop();
    *done = true;
  });
  bool returned = waitUntilThreadState([&] { return done->load(); });
  if (returned) {
    stopper.join();
  } else {
    stopper.detach();
  }
  return returned;
}

TEST(ThreadTest, StopIsAnsweredWithinALongPause) {
  Worker worker("LONG");
  ASSERT_EQ(worker.thread->start(10 * 60 * 1000, -1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.routine.steps == 1; }));
  ASSERT_TRUE(stopsBeforeDeadline(*worker.thread));
  EXPECT_TRUE(worker.thread->isStopped());
  EXPECT_EQ(worker.routine.steps, 1);
}

TEST(ThreadTest, LastCountedRunIsEndedDuringItsPause) {
  Worker worker("LAST");
  ASSERT_EQ(worker.thread->start(10 * 60 * 1000, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isEnded(); }));
  EXPECT_EQ(worker.routine.steps, 1);
  EXPECT_FALSE(worker.thread->isStopped());  // still in its pause
  ASSERT_TRUE(stopsBeforeDeadline(*worker.thread));
  EXPECT_TRUE(worker.thread->isStopped());
}

TEST(ThreadTest, StopRequestedBeforeTheFirstStepStillRunsItOnce) {
  Worker worker("EARLY");
  std::mutex gate;
  gate.lock();  // holds the first step until the stop is requested
  worker.routine.action = [&](int) { std::lock_guard<std::mutex> wait(gate); };
  ASSERT_EQ(worker.thread->start(10 * 60 * 1000, -1), 0);
  worker.thread->requestStop();
  gate.unlock();
  // The loop ends by itself, without the ten-minute pause.
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  EXPECT_EQ(worker.routine.steps, 1);
}

TEST(ThreadTest, CancelAsksTheRoutineFirstThenStops) {
  Worker worker("CANCEL");
  ASSERT_EQ(worker.thread->start(0, -1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.routine.steps >= 1; }));
  worker.thread->cancel();
  EXPECT_EQ(worker.routine.cancels, 1);
  EXPECT_TRUE(worker.thread->isStopped());
}

TEST(ThreadTest, ThrowingStepsAreLoggedAndTheLoopGoesOn) {
  LogCapture log;
  Worker worker("THROW");
  std::string nameInStep;
  worker.routine.action = [&](int step) {
    if (step == 1) {
      nameInStep = currentThreadName();
      throw Exception(2, L"Нет связи");
    }
    if (step == 2) throw std::runtime_error("сбой чтения");
    if (step == 3) throw 42;
  };
  ASSERT_EQ(worker.thread->start(0, 4), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  EXPECT_EQ(worker.routine.steps, 4);

  const std::wstring name(nameInStep.begin(), nameInStep.end());  // ASCII
  ASSERT_EQ(name.substr(0, 8), L"  THROW:");
  struct Case {
    std::wstring message;
  };
  const Case kCases[] = {
      {L"Исключение в потоке " + name + L" [2] (Нет связи)"},
      {L"Исключение в потоке " + name + L" (сбой чтения)"},
      {L"Неизвестное исключение в потоке " + name},
  };
  std::vector<Logger::Line> errors;
  for (const auto& line : log.lines()) {
    if (line.category == Thread::TAG) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), std::size(kCases));
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i].message, kCases[i].message) << i;
    EXPECT_EQ(errors[i].level, Logger::Error) << i;
  }
}

TEST(ThreadTest, NameHeldByALiveThreadLeavesTheSecondUnnamed) {
  LogCapture log;
  Worker first("SAME");
  std::mutex gate;
  gate.lock();
  first.routine.action = [&](int) { std::lock_guard<std::mutex> wait(gate); };
  ASSERT_EQ(first.thread->start(0, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return first.routine.steps == 1; }));  // holds the name now

  Worker second("SAME");
  std::string secondName;
  second.routine.action = [&](int) { secondName = currentThreadName(); };
  ASSERT_EQ(second.thread->start(0, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return second.thread->isStopped(); }));
  gate.unlock();
  ASSERT_TRUE(waitUntilThreadState([&] { return first.thread->isStopped(); }));

  auto clash = log.matching(L"Поток [SAME] (отладочная информация)");
  ASSERT_EQ(clash.size(), 1u);
  EXPECT_EQ(clash[0].category, "FiscalPrinter");
  EXPECT_EQ(clash[0].level, Logger::Info);
  EXPECT_EQ(secondName.substr(0, 8), "      T:");
  EXPECT_EQ(log.matching(L"Начато выполнение потока    SAME:").size(), 1u);
  EXPECT_EQ(log.matching(L"Начато выполнение потока       T:").size(), 1u);

  // The name is free again once its holder has ended.
  Worker third("SAME");
  std::string thirdName;
  third.routine.action = [&](int) { thirdName = currentThreadName(); };
  ASSERT_EQ(third.thread->start(0, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return third.thread->isStopped(); }));
  EXPECT_EQ(thirdName.substr(0, 8), "   SAME:");
}

TEST(ThreadTest, WorkerInheritsTheLogIdOfItsCreator) {
  std::unique_ptr<Worker> worker;
  {
    Log::ScoppedThreadLinker link(L"kkt-7");
    worker = std::make_unique<Worker>("LOGID");
  }
  std::wstring seen = L"-";
  worker->routine.action = [&](int) { seen = Log::getCurrentThreadRegisteredId(); };
  ASSERT_EQ(worker->thread->start(0, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker->thread->isStopped(); }));
  worker->thread->stop();
  EXPECT_EQ(seen, L"kkt-7");
  EXPECT_EQ(Log::getCurrentThreadRegisteredId(), L"");
}

TEST(ThreadTest, ARunningWorkerIsNotStartedTwiceAndAnEndedOneIsJoinedOnRestart) {
  LogCapture log;
  Worker worker("AGAIN");
  ASSERT_EQ(worker.thread->start(-5, -1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.routine.steps > 0; }));
  EXPECT_EQ(worker.thread->start(0, 1), EBUSY);
  worker.thread->stop();
  const int afterEndless = worker.routine.steps;

  // Ended by its count and never stopped: the restart joins it first (the
  // thread sanitizer reports the OS thread as leaked otherwise).
  ASSERT_EQ(worker.thread->start(0, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  ASSERT_EQ(worker.thread->start(0, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  worker.thread->stop();
  EXPECT_EQ(worker.routine.steps, afterEndless + 2);
}

TEST(ThreadTest, RefusedStartLeavesTheThreadStoppedForAnotherTry) {
  LogCapture log;
  CountingRoutine routine;
  Testing::RefusingThread thread(&routine, "RETRY", 1);
  EXPECT_EQ(thread.start(0, 1), EAGAIN);
  EXPECT_TRUE(thread.isStopped());
  EXPECT_TRUE(log.lines().empty());
  thread.stop();  // nothing to join

  ASSERT_EQ(thread.start(0, 1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return thread.isStopped(); }));
  thread.stop();
  EXPECT_EQ(routine.steps, 1);
}

// A thread that counts the joins of its worker, and holds the first one
// back until a second begins or a short wait is over: two joins of one
// worker would join whatever thread took its place since, and hang.
class CountedJoinThread : public PosixThread {
 public:
  using PosixThread::PosixThread;
  std::atomic<int> joins{0};

 protected:
  int joinOsThread(pthread_t handle) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++joins;
    changed_.notify_all();
    if (joins == 1) changed_.wait_for(lock, std::chrono::milliseconds(300), [this] { return joins > 1; });
    lock.unlock();
    return joins == 1 ? PosixThread::joinOsThread(handle) : 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

TEST(ThreadTest, StopsFromTwoThreadsJoinTheWorkerOnce) {
  LogCapture log;
  CountingRoutine routine;
  CountedJoinThread thread(&routine, "TWICE");
  ASSERT_EQ(thread.start(1, -1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return routine.steps > 0; }));
  std::thread first([&] { thread.stop(); });
  std::thread second([&] { thread.stop(); });
  first.join();
  second.join();
  EXPECT_EQ(thread.joins, 1);
  EXPECT_TRUE(thread.isStopped());
}

// A step that stops or starts its own thread neither waits for itself nor
// makes a second worker: the loop ends after the step, and the owner's
// stop joins it.
TEST(ThreadTest, AStepThatStopsItsOwnThreadEndsTheLoop) {
  LogCapture log;
  Worker worker("SELF");
  std::atomic<int> restart{-1};
  worker.routine.action = [&](int) {
    worker.thread->stop();
    restart = worker.thread->start(1, -1);
  };
  ASSERT_EQ(worker.thread->start(1, -1), 0);
  ASSERT_TRUE(waitUntilThreadState([&] { return worker.thread->isStopped(); }));
  worker.thread->stop();
  EXPECT_EQ(worker.routine.steps, 1);
  EXPECT_EQ(restart, EBUSY);
}

}  // namespace
}  // namespace Plix10::Utils::Threading
