/*
 * Drives ProcessTask against real child processes: shell scripts written by writeInstaller, and a
 * copy of /bin/sleep for the already-running case. Each script leaves its arguments in a .args
 * file beside itself, which the tests read as proof of what was passed and as a sign that the
 * script started or never did. The two cases that cancel a context use a second thread, one to
 * hold a program open and one to stop the service in mid-run.
 */
#include "nox/noxu/runexecutable/run_executable.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/helpers/utility_running.h"
#include "nox/noxu/helpers/wait_for_tests.h"
#include "services/testkit/test_folder.h"

namespace Nox::Noxu::RunExecutable {
namespace {

using Nox::Noxu::Testing::waitFor;
using namespace Plix10::Services;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

// An installer stand-in: records its arguments, writes to both outputs,
// waits if asked, and ends with the given status.
std::filesystem::path writeInstaller(const std::filesystem::path& folder, const std::string& name, int status,
                                     int sleepSeconds = 0) {
  const auto path = folder / name;
  std::ofstream script(path);
  script << "#!/bin/sh\n"
         << "printf '%s\\n' \"$@\" > \"" << (folder / (name + ".args")).string() << "\"\n"
         << "echo out-text\necho err-text >&2\n";
  // With exec the sleep takes over the shell's process, so killing the started process ends the
  // wait itself and leaves no child behind. The exit line below is then not reached.
  if (sleepSeconds > 0) script << "exec sleep " << sleepSeconds << "\n";
  script << "exit " << status << "\n";
  // The file must be flushed and closed before it is started: Linux refuses to execute a file that
  // is still open for writing.
  script.close();
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  return path;
}

class RunExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  std::filesystem::path folder;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger log{{Logging::withStandardError(lines)}};
};

TEST_F(RunExecutableTest, ExitStatusAndOutputAreTheInstallers) {
  struct Case {
    int status;
    const char* wantError;
  };
  const Case kCases[] = {{0, ""}, {2, "exit status 2"}, {17, "exit status 17"}};
  for (const auto& c : kCases) {
    // The status is part of the name, so each case has its own script and its own .args file.
    const auto installer = writeInstaller(folder, "noxa-setup-" + std::to_string(c.status) + ".exe", c.status);
    RunExecutable runner(Context(), log);
    auto outcome = runner.ProcessTask("exe", {}, installer, "/S /ALLUSERS=1 /forceUpdate");
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->ExitCode, c.status);
    // An empty error prints as "<nil>", which is what status 0 must give; status 2 must give "exit
    // status 2" and still carry a result.
    EXPECT_EQ(errorText(outcome.error), *c.wantError ? c.wantError : "<nil>");
    EXPECT_EQ(outcome.result->StdOut, "out-text\n");
    EXPECT_EQ(outcome.result->StdErr, "err-text\n");
    // Arguments arrive one by one, never re-read by a shell.
    EXPECT_EQ(readFileText(installer.string() + ".args"), "/S\n/ALLUSERS=1\n/forceUpdate\n");
  }
  const auto logged = lines->lines();
  // The first two lines belong to the first case, status 0, which is why the path below ends in
  // noxa-setup-0.exe.
  ASSERT_GE(logged.size(), 2u);
  EXPECT_NE(logged[0].find("cmd = ["), std::string::npos);
  EXPECT_NE(logged[1].find("script cmd = [" + (folder / "noxa-setup-0.exe").string() + " /S /ALLUSERS=1 /forceUpdate]"),
            std::string::npos)
      << logged[1];
}

TEST_F(RunExecutableTest, ProgramThatCannotStartHasExitCodeMinusOne) {
  RunExecutable runner(Context(), log);
  auto outcome = runner.ProcessTask("exe", {}, folder / "missing.exe", "/S");
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.result->ExitCode, -1);
  EXPECT_TRUE(outcome.error);
}

TEST_F(RunExecutableTest, AnInstallerAlreadyRunningIsNotStartedAgain) {
  // A real program under the installer's file name, as the process list shows it.
  const auto busy = folder / "noxu-setup.exe";
  std::filesystem::copy_file("/bin/sleep", busy);
  const Context holder = Context::withCancel(Context());
  std::thread running([&] { (void)systemCommandRunner()->run(holder, Command{busy, {"60"}, {}}); });
  // The thread may not have started the program yet, so the test waits until the process list
  // shows it.
  ASSERT_TRUE(waitFor([] {
    auto found = Helpers::CheckUtilityIsRunning("noxu-setup.exe");
    return found.ok() && *found;
  }));

  // A different folder with the same file name: the refusal depends on the name alone, not on the
  // full path.
  const auto other = freshTestFolder("AnInstallerAlreadyRunning-other");
  const auto installer = writeInstaller(other, "noxu-setup.exe", 0);
  RunExecutable runner(Context(), log);
  auto outcome = runner.ProcessTask("exe", {}, installer, "/S");
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.error, CommonErrors::ErrUtilityRunning());
  // The script writes this file before anything else, so its absence shows the installer was never
  // started.
  EXPECT_FALSE(std::filesystem::exists(installer.string() + ".args"));
  // Cancelling first ends the 60-second sleep; joining without it would wait for the sleep to run
  // out.
  holder.cancel();
  running.join();
}

TEST_F(RunExecutableTest, ServiceStoppingKillsTheInstaller) {
  const auto installer = writeInstaller(folder, "slow-setup.exe", 0, 60);
  const Context service = Context::withCancel(Context());
  std::thread stopper([&] {
    // Waiting for the .args file makes the cancellation hit a started installer rather than a
    // context that ended before the run.
    waitFor([&] { return std::filesystem::exists(installer.string() + ".args"); });
    service.cancel();
  });
  RunExecutable runner(service, log);
  auto outcome = runner.ProcessTask("exe", {}, installer, "/S");
  stopper.join();
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.error, CommonErrors::ErrServiceStopped());
  // The killed installer no longer runs.
  auto still = Helpers::CheckUtilityIsRunning("slow-setup.exe");
  ASSERT_TRUE(still.ok());
  EXPECT_FALSE(*still);
}

TEST(InstallerCommand, SplitsArgumentsAtBlanks) {
  const auto command = installerCommand("/opt/x/setup.exe", "  /S   /ALLUSERS=1 ");
  EXPECT_EQ(command.program, "/opt/x/setup.exe");
  EXPECT_EQ(command.arguments, (std::vector<std::string>{"/S", "/ALLUSERS=1"}));
  EXPECT_EQ(commandLine(command), "/opt/x/setup.exe /S /ALLUSERS=1");
}

}  // namespace
}  // namespace Nox::Noxu::RunExecutable
