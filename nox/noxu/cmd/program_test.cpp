/*
 * Tests the update service's program at two levels. The ProgramTest cases call runProgram inside
 * the test process, with folders, command runner, rights and streams replaced through
 * ProgramSeams, and judge it by exit status, error text and the log file. The last two tests start
 * the built program named by NOXU_PROGRAM as a child process, and are skipped when that variable
 * is not set. Runs that end the process themselves need a death test or a child, or they would
 * take the test program with them.
 */
#include "nox/noxu/cmd/program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxu/client/grpc/agent/agent_server_for_tests.h"
#include "nox/noxu/client/rest/otaclient/update_server_for_tests.h"
#include "services/testkit/child_environment.h"
#include "services/testkit/child_runs.h"
#include "services/testkit/test_folder.h"

extern char** environ;

namespace Nox::Noxu::Cmd {
namespace {

using namespace std::chrono_literals;
using namespace Plix10::Services;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

TEST(CommandLine, HelpUnknownOptionsAndServiceCommands) {
  struct Case {
    std::vector<const char*> arguments;
    // No value means that the program goes on to start; a number is the status it ends with at
    // once.
    std::optional<int> status;
    const char* command;
  };
  const Case kCases[] = {
      {{"noxu"}, std::nullopt, ""},
      {{"noxu", "-s", "install"}, std::nullopt, "install"},
      {{"noxu", "--service", "restart"}, std::nullopt, "restart"},
      {{"noxu", "--help"}, 0, ""},
      {{"noxu", "-h"}, 0, ""},
      {{"noxu", "--bogus"}, 2, ""},
      {{"noxu", "stray"}, 2, ""},
      {{"noxu", "-s"}, 2, ""},
  };
  for (const auto& c : kCases) {
    std::string command;
    std::ostringstream out, err;
    const auto status = parseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data(), command, out, err);
    EXPECT_EQ(status, c.status) << c.arguments.back();
    EXPECT_EQ(command, c.command) << c.arguments.back();
    // Comparing an optional with 0 is false when it is empty, so the cases that go on skip both
    // text checks.
    if (c.status == 0) {
      EXPECT_NE(out.str().find("start|stop|restart|install|uninstall"), std::string::npos);
    }
    if (c.status == 2) {
      EXPECT_NE(err.str().find("--service"), std::string::npos) << err.str();
    }
  }
}

TEST(LogLevel, InfoWarnElseDebug) {
  EXPECT_EQ(logLevelOf("info"), 1);
  EXPECT_EQ(logLevelOf("warn"), 2);
  EXPECT_EQ(logLevelOf("debug"), 0);
  EXPECT_EQ(logLevelOf("error"), 0);
  EXPECT_EQ(logLevelOf(""), 0);
}

// Gives each test its own folder, named after the test, for configuration, log and unit files, and
// a runner that records commands. A test changes seams before calling run, which passes a copy of
// them to the program.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("NOX_CRASH_DSN", "", 1);
    root = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    seams.config = {std::make_shared<FixedFolders>(root), root / ".env"};
    seams.runner = runner;
    seams.unitFolder = root / "systemd";
    // Fixed to true so that the outcome does not depend on whether the tests themselves run from a
    // terminal.
    seams.interactive = true;
    seams.out = &out;
    seams.err = &err;
  }
  int run(std::vector<const char*> arguments) {
    return runProgram(static_cast<int>(arguments.size()), arguments.data(), seams);
  }
  std::string logText() const { return readFileText(root / "ProgramData/NOX/Updater/log/nox-updater.log"); }

  std::filesystem::path root;
  std::shared_ptr<RecordingCommandRunner> runner = std::make_shared<RecordingCommandRunner>();
  ProgramSeams seams;
  std::ostringstream out, err;
};

TEST_F(ProgramTest, MissingConfigurationEndsAtStart) {
  std::filesystem::create_directories(root / "ProgramData");
  // A plain file takes the place where the NOX folder is needed, so the configuration below it can
  // be neither found nor created.
  std::ofstream(root / "ProgramData" / "NOX") << "not a folder";
  EXPECT_EQ(run({"noxu"}), 1);
  EXPECT_EQ(err.str(), "error 4: отсутствует файл конфигурации\n");
}

TEST_F(ProgramTest, InstallWritesTheUnitThroughTheHost) {
  EXPECT_EQ(run({"noxu", "-s", "install"}), 0);
  const auto unit = readFileText(root / "systemd" / "nox-updater.service");
  EXPECT_NE(unit.find("Description=NOX: Обновление"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);
  const auto commands = runner->commands();
  // The order matters: systemd has to reload its units before it can enable one that was just
  // written. The count shows that nothing else was run.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].arguments, (std::vector<std::string>{"daemon-reload"}));
  EXPECT_EQ(commands[1].arguments, (std::vector<std::string>{"enable", "nox-updater.service"}));
  // The first start made the configuration and the log.
  EXPECT_TRUE(std::filesystem::exists(root / "ProgramData/NOX/Updater/config.yml"));
  EXPECT_NE(logText().find("Запуск сервиса NOX: Обновление v.0.2.3.0"), std::string::npos);
  EXPECT_NE(logText().find(std::string(61, '*')), std::string::npos);
}

TEST_F(ProgramTest, RefusedServiceCommandEndsWithOne) {
  // The threadsafe style starts the test program anew for each death test instead of only forking,
  // which suits code that may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run({"noxu", "-s", "bogus"}), ::testing::ExitedWithCode(1), "");
  // The run took place in a child process, so its streams and recorded commands are lost to this
  // one; the log file on disk is what can be checked.
  EXPECT_NE(logText().find("Ошибка управления сервисом: Unknown action bogus"), std::string::npos) << logText();
  // No unit was installed in this test's folder, so there is nothing to uninstall and the command
  // is refused as well.
  EXPECT_EXIT(run({"noxu", "-s", "uninstall"}), ::testing::ExitedWithCode(1), "");
}

TEST_F(ProgramTest, APlainHttpUpdateServerOnAnotherMachineEndsAtStart) {
  // The address comes in through the .env file named in seams.config. The .invalid ending is
  // reserved and never resolves, so no real machine can be meant.
  std::ofstream(root / ".env") << "NOXU_OTA_URL=http://updates.example.invalid\n";
  const int status = run({"noxu"});
  // The .env file's values went into the environment of the process.
  ::unsetenv("NOXU_OTA_URL");
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("https://"), std::string::npos) << err.str();
  EXPECT_NE(logText().find("Ошибка запуска сервиса: сервер обновлений (ota.url)"), std::string::npos) << logText();
}

TEST_F(ProgramTest, WithoutRightsFromATerminalTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The terminal mode from SetUp stays on; only the rights are taken away, so the refusal comes
  // from the service's own start and not from the address check.
  seams.admin = std::make_shared<FixedAdminCheck>(false);
  EXPECT_EXIT(run({"noxu"}), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(logText().find("Для запуска сервиса необходимы права администратора"), std::string::npos);
}

// The built program, many times at once, refusing its start: every run ends
// with status 1, none crashes or hangs on its way out. Crash reporting is on
// (a loopback address nothing is sent to), as it is in the field.
TEST(BuiltProgram, ARefusedStartEndsWithStatusOneEveryTime) {
  const char* program = std::getenv("NOXU_PROGRAM");
  if (program == nullptr) GTEST_SKIP() << "needs the built program";
  // The environment is built from the folder each run is given, so the runs do not share a
  // configuration or a log.
  const Plix10::Services::Testing::ChildRun refused{
      program, {}, [](const std::filesystem::path& folder) {
        return std::vector<std::string>{
            "ProgramData=" + (folder / "ProgramData").string(), "NOXU_OTA_URL=http://updates.example.invalid",
            "NOX_CRASH_DSN=https://0123456789abcdef0123456789abcdef@127.0.0.1:9/215", "PATH=/usr/bin:/bin"};
      }};
  const auto root = freshTestFolder("noxu-refused-runs");
  constexpr int kRuns = 50;
  // Comparing whole vectors checks all 50 results at once, and a failure shows which run ended
  // differently.
  EXPECT_EQ(Plix10::Services::Testing::runChildrenTogether(refused, root, kRuns, 60s), std::vector<int>(kRuns, 1));
  // The folders are numbered from 0. The first run's log stands for the rest and shows that status
  // 1 came from the refused address and not from some other failure.
  const auto log = readFileText(root / "0/ProgramData/NOX/Updater/log/nox-updater.log");
  EXPECT_NE(log.find("Ошибка запуска сервиса: сервер обновлений (ota.url)"), std::string::npos) << log;
}

// The built program in the foreground against a real update server and a
// real agent, for one poll, stopped with SIGTERM.
TEST(Foreground, OnePollThenSigterm) {
  const char* program = std::getenv("NOXU_PROGRAM");
  if (program == nullptr || ::geteuid() != 0) GTEST_SKIP() << "needs the built program and administrator rights";
  const auto root = freshTestFolder("noxu-foreground");
  Testing::UpdateServer server(root);
  // An empty list is a valid answer with nothing to install, so the poll ends without a download.
  Testing::CannedAnswer empty;
  empty.body = R"({"data":[]})";
  server.list({empty});
  Testing::AgentServer agent;

  // SSL_CERT_FILE is set by the constructor of UpdateServer, so the server must exist before this
  // list is built. The short polling interval keeps the wait for the first poll small.
  std::vector<std::string> environment = {"ProgramData=" + (root / "ProgramData").string(),
                                          "ProgramFiles=" + (root / "Program Files").string(),
                                          "NOXU_OTA_URL=" + server.baseUrl(),
                                          "NOXU_AGENT_PORT=" + std::to_string(agent.port()),
                                          "NOXU_OTA_POLLING_INTERVAL=200ms",
                                          "NOX_CRASH_DSN=",
                                          "SSL_CERT_FILE=" + std::string(std::getenv("SSL_CERT_FILE")),
                                          "PATH=/usr/bin:/bin"};
  // This has to come before the pointer array is made: envp points to the strings in environment,
  // which must not change or move until the spawn is done.
  Plix10::Services::Testing::appendSanitizerOptions(environment);
  std::vector<char*> envp = Plix10::Services::Testing::nullTerminated(environment);
  std::string name = "noxu";
  char* argv[] = {name.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts inside the test folder, so relative paths it uses do not reach the folder the
  // tests were started from.
  posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
  // The path may be a temporary, since addopen keeps its own copy. Output goes to files so that
  // the child's error text can be shown if its status is wrong.
  posix_spawn_file_actions_addopen(&actions, 1, (root / "stdout").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (root / "stderr").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The results of both waits are kept and checked only after the child has been stopped and
  // reaped; a failing assertion here would leave it running.
  const bool polled = server.server().waitForRequests(1);
  const bool asked = [&] {
    // Looks every 5 ms for up to 30 seconds, so a slow machine only makes the test longer while an
    // agent that is never asked still ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (agent.infoCalls.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return agent.infoCalls.load() > 0;
  }();
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(polled);
  EXPECT_TRUE(asked);
  // Tells an exit of the program's own from death by the signal: without a handler SIGTERM would
  // kill the child and WIFEXITED would be false.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFileText(root / "stderr");
  EXPECT_TRUE(std::filesystem::exists(root / "ProgramData/NOX/Updater/config.yml"));
  const auto log = readFileText(root / "ProgramData/NOX/Updater/log/nox-updater.log");
  // The three log lines follow the run through its stages: started from a terminal, asked for
  // updates, stopped on request.
  EXPECT_NE(log.find("Старт сервиса из терминала"), std::string::npos) << log;
  EXPECT_NE(log.find("Запрос обновлений из ОТА..."), std::string::npos);
  EXPECT_NE(log.find("Останавливаем сервис..."), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(root / "Program Files/NOX/Updater"));
  EXPECT_EQ(server.requestsTo(Testing::kApplicationsPath)[0].header("Authorization"), "Bearer agent-secret-token");
}

}  // namespace
}  // namespace Nox::Noxu::Cmd
