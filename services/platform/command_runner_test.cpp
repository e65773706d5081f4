/*
 * Runs real system programs to check arguments, captured output, working folder, start failures
 * and the context's end, then checks the recording fake, which starts no process.
 */
#include "services/platform/command_runner.h"

#include <thread>

#include <gtest/gtest.h>

#include "services/platform/time_source.h"

namespace Plix10::Services {
namespace {

TEST(CommandRunner, ArgumentsReachTheProgramUnchangedAndOutputIsCaptured) {
  auto runner = systemCommandRunner();
  // The shell takes "sh" as $0 and the rest as "$@". printf repeats its format for each argument,
  // so the bars show where each one ended, and $HOME comes back unexpanded.
  auto outcome = runner->run(
      Context(),
      {"/bin/sh", {"-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "$HOME", "'; rm -rf x"}, "/"});
  ASSERT_TRUE(outcome.ok()) << errorText(outcome.error());
  EXPECT_EQ(outcome->standardOutput, "a b|$HOME|'; rm -rf x|");
  EXPECT_EQ(outcome->standardError, "err\n");
  EXPECT_EQ(outcome->exitStatus, 3);
  EXPECT_EQ(errorText(exitStatusError(*outcome)), "exit status 3");

  auto folder = runner->run(Context(), {"/bin/pwd", {}, "/usr"});
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder->standardOutput, "/usr\n");
  EXPECT_FALSE(exitStatusError(*folder));
}

TEST(CommandRunner, RefusesRelativeAndMissingPrograms) {
  auto runner = systemCommandRunner();
  auto relative = runner->run(Context(), {"sh", {"-c", "true"}, {}});
  ASSERT_FALSE(relative.ok());
  auto missing = runner->run(Context(), {"/nonexistent/program", {}, {}});
  ASSERT_FALSE(missing.ok());
  // The reason is the text of the error number posix_spawn returns, here ENOENT.
  EXPECT_EQ(errorText(missing.error()), "fork/exec /nonexistent/program: No such file or directory");
}

TEST(CommandRunner, ContextEndKillsTheProcess) {
  auto runner = systemCommandRunner();
  Context context = Context::withCancel(Context());
  std::thread canceller([&] {
    // The cancel may come before or after the start: both must end the run.
    context.cancel();
  });
  auto outcome = runner->run(context, {"/bin/sleep", {"3600"}, {}});
  // Joined before the assertions, because a failed ASSERT leaves the test at once and destroying a
  // joinable thread terminates the program.
  canceller.join();
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(errorIs(outcome.error(), contextCanceled()));

  // A deadline on the real clock that is already near.
  Context timed = Context::withTimeout(Context(), std::chrono::milliseconds(50), systemTime());
  // Nothing cancels this context; the poll timeout worked out from the deadline has to end the
  // hour-long sleep.
  auto slow = runner->run(timed, {"/bin/sleep", {"3600"}, {}});
  ASSERT_FALSE(slow.ok());
  EXPECT_TRUE(errorIs(slow.error(), contextDeadlineExceeded()));
}

TEST(CommandRunner, RecordingFakeAnswersInOrder) {
  RecordingCommandRunner fake;
  fake.answer(CommandOutcome{0, "first", ""});
  fake.answer(CommandOutcome{1, "", "second"});
  // Two answers are queued, so this call removes the first; the next one finds a single answer and
  // leaves it in place.
  EXPECT_EQ(fake.run(Context(), {"/bin/a", {"x"}, {}})->standardOutput, "first");
  EXPECT_EQ(fake.run(Context(), {"/bin/b", {}, {}})->exitStatus, 1);
  EXPECT_EQ(fake.run(Context(), {"/bin/c", {}, {}})->exitStatus, 1);  // the last repeats
  ASSERT_EQ(fake.commands().size(), 3u);
  EXPECT_EQ(fake.commands()[0].arguments, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace Plix10::Services
