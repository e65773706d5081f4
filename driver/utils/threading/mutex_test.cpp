#include "driver/utils/threading/mutex.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace Plix10::Utils::Threading {
namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

bool waitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool tryLockFromAnotherThread(Mutex& mutex) {
  bool taken = false;
  std::thread other([&] {
    taken = mutex.tryLock();
    if (taken) mutex.unlock();
  });
  other.join();
  return taken;
}

TEST(MutexTest, RecursiveHoldIsReleasedOnlyByTheLastUnlock) {
  std::unique_ptr<Mutex> mutex(Mutex::create());
  EXPECT_TRUE(mutex->lock());
  EXPECT_TRUE(mutex->lock());
  EXPECT_TRUE(mutex->tryLock());  // the holder takes one more level at once
  EXPECT_FALSE(tryLockFromAnotherThread(*mutex));
  EXPECT_TRUE(mutex->unlock());
  EXPECT_TRUE(mutex->unlock());
  EXPECT_FALSE(tryLockFromAnotherThread(*mutex));
  EXPECT_TRUE(mutex->unlock());
  EXPECT_TRUE(tryLockFromAnotherThread(*mutex));
}

TEST(MutexTest, ScopedMutexReleasesOnException) {
  std::unique_ptr<Mutex> holder(Mutex::create());
  try {
    ScopedMutex guard(holder);
    EXPECT_FALSE(tryLockFromAnotherThread(*holder));
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(tryLockFromAnotherThread(*holder));

  {
    ScopedMutex byPointer(holder.get());
    ScopedMutex again(holder);  // recursive
    EXPECT_FALSE(tryLockFromAnotherThread(*holder));
  }
  EXPECT_TRUE(tryLockFromAnotherThread(*holder));
}

TEST(MutexTest, DestroyingAHeldMutexReleasesItOnce) {
  std::unique_ptr<Mutex> mutex(Mutex::create());
  mutex->lock();
  mutex.reset();  // must neither hang nor fail
  SUCCEED();
}

// Releasing a mutex the caller does not hold is undefined for the OS mutex;
// a race checker reports it (and so the destructor used to be reported on
// every run). Each of these must be refused without touching the OS mutex.
TEST(MutexTest, OnlyTheHolderReleases) {
  std::unique_ptr<Mutex> mutex(Mutex::create());
  EXPECT_FALSE(mutex->unlock());  // never taken

  mutex->lock();
  std::thread stranger([&] { EXPECT_FALSE(mutex->unlock()); });
  stranger.join();
  EXPECT_FALSE(tryLockFromAnotherThread(*mutex));  // the stranger released nothing
  EXPECT_TRUE(mutex->unlock());
  EXPECT_FALSE(mutex->unlock());  // one unlock too many
  EXPECT_TRUE(tryLockFromAnotherThread(*mutex));

  std::unique_ptr<Mutex> heldByAnother(Mutex::create());
  std::thread holder([&] {
    heldByAnother->lock();
    heldByAnother->unlock();
  });
  holder.join();
  mutex.reset();          // taken and released: nothing to release
  heldByAnother.reset();  // likewise, by another thread
}

TEST(RWLockTest, ReadersShareAndAWriterWaitsForBoth) {
  std::unique_ptr<RWLock> lock(RWLock::create());
  std::atomic<int> readersIn{0};
  std::atomic<bool> release{false};
  std::atomic<bool> writerIn{false};

  auto reader = [&] {
    ScopedRLock guard(lock);
    ++readersIn;
    // Holds its share until both readers are in and the test lets go.
    waitUntil([&] { return release.load(); });
  };
  std::thread first(reader);
  std::thread second(reader);
  // Both readers hold the lock at once; otherwise this never becomes 2.
  ASSERT_TRUE(waitUntil([&] { return readersIn == 2; }));

  std::thread writer([&] {
    ScopedWLock guard(lock);
    writerIn = true;
  });
  EXPECT_FALSE(writerIn);  // cannot have got in while both readers hold it
  release = true;
  first.join();
  second.join();
  EXPECT_TRUE(waitUntil([&] { return writerIn.load(); }));
  writer.join();

  // The exclusive side keeps readers out.
  lock->lock();
  std::atomic<bool> readerIn{false};
  std::thread late([&] {
    ScopedRLock guard(lock.get());
    readerIn = true;
  });
  EXPECT_FALSE(readerIn);
  lock->unlock();
  EXPECT_TRUE(waitUntil([&] { return readerIn.load(); }));
  late.join();
}

}  // namespace
}  // namespace Plix10::Utils::Threading
