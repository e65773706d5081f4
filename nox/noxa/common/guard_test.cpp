/*
 * Checks what becomes of a fault under guard and startupGuard: the report, the log lines and the
 * end of the process. Where the program goes on, a memory writer and a recording reporter are read
 * in the same process. Where it ends, the guard runs in a child process and the test reads the log
 * file it left.
 */
#include "nox/noxa/common/guard.h"

#include <fstream>

#include <gtest/gtest.h>

#include "services/platform/json_reader.h"
#include "services/testkit/test_folder.h"

namespace Nox::Common {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives no lines, so the size checks fail before a line is indexed.
std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string messageOf(const std::string& line) {
  auto parsed = Plix10::Services::parseJsonStrict(line);
  return parsed.ok() ? (*parsed)["msg"].asString() : "<bad line>";
}

std::string levelOf(const std::string& line) {
  auto parsed = Plix10::Services::parseJsonStrict(line);
  return parsed.ok() ? (*parsed)["level"].asString() : "<bad line>";
}

void raiseFault() { throw Plix10::Services::Fault("runtime error: index out of range [3] with length 2"); }

TEST(SendToSentry, WithoutForcedStopLogsOnceAndGoesOn) {
  auto lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger logger({Logging::withStandardError(lines)});
  Plix10::Services::RecordingReporter reporter;
  EXPECT_FALSE(guard(raiseFault, false, &logger, reporter));
  ASSERT_EQ(reporter.events().size(), 1u);
  EXPECT_EQ(reporter.events()[0].message, "runtime error: index out of range [3] with length 2");
  EXPECT_FALSE(reporter.events()[0].stack.empty());
  // One report means one flush, with the whole kCrashFlushWait of 5 s.
  EXPECT_EQ(reporter.flushes(), (std::vector<std::chrono::nanoseconds>{5s}));
  ASSERT_EQ(lines->lines().size(), 1u);
  EXPECT_EQ(levelOf(lines->lines()[0]), "error");
  const std::string message = messageOf(lines->lines()[0]);
  // The log line and the report carry the same stack, since guard describes the fault once and
  // passes that text to both.
  EXPECT_EQ(message, "runtime error: index out of range [3] with length 2:" + reporter.events()[0].stack);

  // forceStop matters only after a fault: an empty task returns true and the process lives on.
  EXPECT_TRUE(guard([] {}, true, &logger, reporter));
  // Any exception is a fault to the guard, not only Fault.
  EXPECT_FALSE(guard([] { throw std::runtime_error("bad"); }, false, &logger, reporter));
  EXPECT_EQ(reporter.events().back().message, "bad");
}

using CrashDeathTest = ::testing::Test;

TEST(CrashDeathTest, ForcedStopWritesTheFatalLineAndExitsWithOne) {
  // The threadsafe style starts the test binary anew for the child, which runs this test from its
  // top, folder line included.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto file = Plix10::Services::Testing::freshTestFolder("crash-forced") / "noxa.log";
  EXPECT_EXIT(
      {
        Logging::Logger logger({Logging::withFile(file.string())});
        Plix10::Services::RecordingReporter reporter;
        guard(raiseFault, true, &logger, reporter);
      },
      ::testing::ExitedWithCode(1), "");
  const auto lines = readLines(file);
  // SendToSentry writes the error line before the fatal one that ends the process.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(levelOf(lines[0]), "error");
  EXPECT_TRUE(messageOf(lines[0]).starts_with("runtime error: index out of range [3] with length 2:"));
  EXPECT_EQ(levelOf(lines[1]), "fatal");
  EXPECT_EQ(messageOf(lines[1]), "Принудительное завершение сервиса");
}

// forceStop is false, yet the process ends: without a logger SendToSentry exits right after the
// report.
TEST(CrashDeathTest, WithoutALoggerTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Plix10::Services::RecordingReporter reporter;
        guard(raiseFault, false, nullptr, reporter);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(CrashDeathTest, AFailedStartUpEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto file = Plix10::Services::Testing::freshTestFolder("crash-startup") / "noxu.log";
  EXPECT_EXIT(
      {
        Logging::Logger logger({Logging::withFile(file.string())});
        Plix10::Services::RecordingReporter reporter;
        startupGuard(raiseFault, logger, reporter);
      },
      ::testing::ExitedWithCode(1), "");
  const auto lines = readLines(file);
  // One line, not two: startupGuard exits by itself after the error line and writes no fatal one.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(levelOf(lines[0]), "error");
  EXPECT_TRUE(messageOf(lines[0]).starts_with("runtime error: index out of range [3] with length 2:"));

  // A start-up without a fault returns to the caller.
  auto quiet = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger logger({Logging::withStandardError(quiet)});
  Plix10::Services::RecordingReporter reporter;
  bool ran = false;
  startupGuard([&] { ran = true; }, logger, reporter);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(reporter.events().empty());
}

}  // namespace
}  // namespace Nox::Common
