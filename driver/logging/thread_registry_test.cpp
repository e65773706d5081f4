/*
 * Checks the per-thread registry of log ids through ScoppedThreadLinker, whose constructor
 * registers the calling thread and whose destructor unregisters it. Nested blocks set the order in
 * which registrations end, and short-lived threads show that one thread's ids are neither seen nor
 * changed by another.
 */
#include "driver/logging/thread_registry.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace Plix10::Utils::Log {
namespace {

// The count for reg-A runs 1, 2, 1, 0, and the id is dropped only at 0.
TEST(ThreadRegistryTest, NestedRegistrationsOfOneLogIdLastUntilBothEnd) {
  {
    ScoppedThreadLinker outer(L"reg-A");
    {
      ScoppedThreadLinker inner(L"reg-A");
      EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-A");
    }
    EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-A");
  }
  EXPECT_EQ(getCurrentThreadRegisteredId(), L"");
}

TEST(ThreadRegistryTest, TheSmallestLogIdWins) {
  ScoppedThreadLinker outer(L"reg-B");
  EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-B");
  {
    ScoppedThreadLinker inner(L"reg-A");
    EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-A");
    {
      // The empty log id sorts first of all.
      ScoppedThreadLinker empty(L"");
      EXPECT_EQ(getCurrentThreadRegisteredId(), L"");
    }
    EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-A");
  }
  EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-B");
}

TEST(ThreadRegistryTest, UnregisteringWhatIsNotThereChangesNothing) {
  ScoppedThreadLinker link(L"reg-C");
  unregisterCurrentThread(L"reg-never");
  unregisterCurrentThread(L"reg-D");
  std::thread other([] { unregisterCurrentThread(L"reg-C"); });  // not in the list
  other.join();
  EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-C");
}

TEST(ThreadRegistryTest, RegistrationsArePerThread) {
  ScoppedThreadLinker link(L"reg-E");
  std::wstring seen = L"unset";
  std::thread other([&] { seen = getCurrentThreadRegisteredId(); });
  // The join comes before the read, because the other thread writes seen through a reference.
  other.join();
  EXPECT_EQ(seen, L"");
  // An ended log id keeps its entry; registering again works as the first time.
  { ScoppedThreadLinker again(L"reg-F"); }
  {
    ScoppedThreadLinker again(L"reg-F");
    // reg-E sorts before reg-F, so the outer id is still the answer while both are registered.
    EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-E");
  }
  EXPECT_EQ(getCurrentThreadRegisteredId(), L"reg-E");
}

}  // namespace
}  // namespace Plix10::Utils::Log
