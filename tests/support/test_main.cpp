// The main of every GoogleTest program: it takes the program's built-in
// environment for what the caller left unset, and names the test that was
// running when the program's time limit comes near, before CTest ends the
// program without a word on which of its tests hung.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_environment.h"

namespace {

// Written by the listener, read by the alarm handler: plain bytes, so that
// the handler only calls what a signal handler may.
char runningTest[512] = "(no test started yet)";
char limitText[32] = "";

void copyInto(char* target, size_t size, const std::string& text) {
  const size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

void writeText(const char* text) {
  const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  (void)written;
}

extern "C" void onTimeLimit(int) {
  writeText("\nTime limit of ");
  writeText(limitText);
  writeText(" s nearly reached; the test still running is ");
  writeText(runningTest);
  writeText("\n");
  _exit(1);
}

class RunningTestName : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    copyInto(runningTest, sizeof runningTest, std::string(test.test_suite_name()) + "." + test.name());
  }
};

// PLIX_TEST_TIME_LIMIT is the program's limit under CTest in seconds; the
// alarm goes off a little before it, so that the name is still written.
void armTimeLimit() {
  const char* limit = std::getenv("PLIX_TEST_TIME_LIMIT");
  const long seconds = limit ? std::strtol(limit, nullptr, 10) : 0;
  if (seconds <= 0) return;
  const long margin = seconds / 20 > 2 ? seconds / 20 : 2;
  if (seconds <= margin) return;
  copyInto(limitText, sizeof limitText, std::to_string(seconds));
  signal(SIGALRM, onTimeLimit);
  alarm(static_cast<unsigned>(seconds - margin));
}

}  // namespace

int main(int argc, char** argv) {
  Plix10::Testing::applyEnvironmentDefaults();
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new RunningTestName);
  armTimeLimit();
  return RUN_ALL_TESTS();
}
