/*
 * Checks the text that log lines print for a thread and the registry behind it, from pure
 * formatting to names contested by two threads. The registry is shared by the whole process while
 * the formatted text is cached per thread, so tests that register names do it on short-lived
 * threads and unregister before those end. The last test orders its two threads through an atomic
 * stage counter that only rises.
 */
#include "driver/utils/threading/thread_names.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/platform/os_utils.h"

namespace Plix10::Utils::Threading {
namespace {

TEST(ThreadNamesTest, TextIsTheNameRightAlignedInSevenAndTheId) {
  struct Case {
    const char* name;
    long tid;
    const char* want;
  };
  const Case kCases[] = {
      {"", 0x1A2B, "      T:00001A2B"},
      {"LOGPOLL", 0x1A2B, "LOGPOLL:00001A2B"},
      {"EOT", 0x1A2B, "    EOT:00001A2B"},
      {"DEVICELOGS", 0x1A2B, "DEVICEL:00001A2B"},
      {"ROLLZIP", 0xABCDEF01L, "ROLLZIP:ABCDEF01"},
      // A 64-bit id keeps every digit, so two threads never print alike.
      {"LOGZIP", 0x7F12345678C0L, " LOGZIP:7F12345678C0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(threadNameText(c.name, c.tid), c.want) << c.name;
}

// Drops the seven-character name field and keeps the rest: for id 0x1A2B, "      T:00001A2B"
// becomes ":00001A2B".
std::string idText() { return threadNameText("", OSUtils::getCurrentTID()).substr(7); }

TEST(ThreadNamesTest, CurrentThreadShowsItsRegisteredName) {
  std::thread([] {
    EXPECT_EQ(currentThreadName(), "      T" + idText());
    unregisterCurrentThreadName();  // no entry: no effect
    setCurrentThreadName("EOT");
    EXPECT_EQ(currentThreadName(), "    EOT" + idText());
    // The caller's own entry holds the name too.
    EXPECT_THROW(setCurrentThreadName("EOT"), std::exception);
    setCurrentThreadName("SECOND");
    EXPECT_EQ(currentThreadName(), " SECOND" + idText());
    unregisterCurrentThreadName();
    EXPECT_EQ(currentThreadName(), "      T" + idText());
  }).join();
}

// The view every log line takes reads as the name, renamings included.
TEST(ThreadNamesTest, TheViewReadsAsTheName) {
  std::thread([] {
    std::string spare;
    EXPECT_EQ(currentThreadNameView(spare), "      T" + idText());
    setCurrentThreadName("VIEW");
    // The unnamed text is already cached here; registering a name advances the generation, which
    // forces this call to read the registry again.
    EXPECT_EQ(currentThreadNameView(spare), "   VIEW" + idText());
    setCurrentThreadName("RENAMED");
    EXPECT_EQ(currentThreadNameView(spare), currentThreadName());
    EXPECT_EQ(currentThreadNameView(spare), "RENAMED" + idText());
    unregisterCurrentThreadName();
    EXPECT_EQ(currentThreadNameView(spare), "      T" + idText());
  }).join();
}

// Waits for at least the wanted stage, so a later one also counts. The time limit lets both joins
// finish when the partner gives up.
bool waitUntil(const std::atomic<int>& stage, int wanted) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (stage < wanted) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(ThreadNamesTest, ANameIsHeldByOneLiveThreadAtATime) {
  std::atomic<int> stage{0};
  std::thread holder([&] {
    setCurrentThreadName("FIRST");
    setCurrentThreadName("PAIR");  // renamed: "FIRST" is free again
    stage = 1;
    if (!waitUntil(stage, 2)) return;
    unregisterCurrentThreadName();
    stage = 3;
  });
  std::thread other([&] {
    if (!waitUntil(stage, 1)) return;
    // The clash is detected before anything is stored, so this thread stays unnamed.
    EXPECT_THROW(setCurrentThreadName("PAIR"), std::exception);
    EXPECT_EQ(currentThreadName().substr(0, 7), "      T");
    // Succeeds only because the rename replaced the holder's entry; an exception leaving a
    // std::thread body would end the process.
    setCurrentThreadName("FIRST");
    stage = 2;
    if (!waitUntil(stage, 3)) return;
    setCurrentThreadName("PAIR");
    EXPECT_EQ(currentThreadName().substr(0, 7), "   PAIR");
    unregisterCurrentThreadName();
  });
  holder.join();
  other.join();
  // A thread that gave up waiting for stage 1 or 2 leaves the counter below 3.
  EXPECT_EQ(stage, 3);
}

}  // namespace
}  // namespace Plix10::Utils::Threading
