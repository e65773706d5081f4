/*
 * Exercises the agent's program at three depths. Command-line parsing and the storage retries are
 * called directly, the latter on a fake clock; service commands run the whole of runProgram inside
 * the test process, with folders, command runner and streams replaced through ProgramSeams; and
 * the built executable named by NOXA_PROGRAM is started as a child process where exit status,
 * signals or a terminal matter. Child runs are judged by what they leave behind, their status,
 * their log and what they print, and are skipped when the executable or the rights they need are
 * not there.
 */
#include "nox/noxa/cmd/program.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/test_broker.h"
#include "nox/noxa/cmd/child_program.h"
#include "nox/noxa/cmd/seeded_identity.h"
#include "services/testkit/child_runs.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

namespace Nox::Agent {
namespace {

using namespace std::chrono_literals;
using namespace Plix10::Services;
using Mqtt::Testing::freeLoopbackPort;
using Mqtt::Testing::portAccepts;
using Nox::Agent::Testing::ChildProgram;
using Nox::Agent::Testing::seedIdentity;
using Plix10::Services::Testing::closedPort;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;

// An upper bound, not a delay: the polls below return as soon as their condition holds, so only a
// failing run takes this long.
constexpr auto kGenerous = 60s;

TEST(CommandLine, HelpUnknownOptionsAndServiceCommands) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<int> status;
    const char* command;
  };
  // No status means that the program goes on. An -s without its value ends with 2 just like an
  // unknown option, and in both cases the command stays empty.
  const Case kCases[] = {
      {{"noxa"}, std::nullopt, ""},
      {{"noxa", "-s", "install"}, std::nullopt, "install"},
      {{"noxa", "--service", "stop"}, std::nullopt, "stop"},
      {{"noxa", "--help"}, 0, ""},
      {{"noxa", "--bogus"}, 2, ""},
      {{"noxa", "-s"}, 2, ""},
  };
  for (const auto& c : kCases) {
    std::string command;
    std::ostringstream out, err;
    const auto status = parseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data(), command, out, err);
    EXPECT_EQ(status, c.status) << c.arguments.back();
    EXPECT_EQ(command, c.command) << c.arguments.back();
    // An empty optional equals neither 0 nor 2, so the rows that go on skip both checks of the
    // printed text.
    if (c.status == 0) {
      EXPECT_NE(out.str().find("start|stop|restart|install|uninstall"), std::string::npos);
    }
    if (c.status == 2) {
      EXPECT_NE(err.str().find("--service"), std::string::npos) << err.str();
    }
  }
}

TEST(InitStorage, ALockedFileIsTriedThreeTimesWithTheBackOffBetween) {
  const auto folder = freshTestFolder("noxa-storage-locked");
  const auto path = (folder / "storage.db").string();
  // Held open in this same process, so all three attempts below meet the lock; it is closed
  // further down to let the last call through.
  auto holder = Storage::NewBoltStorage(path, {"sessions", "tasks"});
  ASSERT_TRUE(holder.ok()) << errorText(holder.error());

  auto lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger log({Logging::withStandardError(lines), Logging::withLogLevel(0)});
  FakeTime time;
  auto refused = initStorage(path, log, time);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(errorText(refused.error()), "");
  // Two waits for three attempts, as none follows the last. The fake clock notes what was asked
  // for, so the roughly 23.6 seconds of back-off are not spent for real.
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::nanoseconds>{5s, 18639596365ns}));
  std::string all;
  for (const auto& line : lines->lines()) all += line + "\n";
  for (const char* expected : {"(попытка 1/3)", "(попытка 2/3)", "(попытка 3/3)", "Повторная попытка через 5s",
                               "Повторная попытка через 18.639596365s", "Ошибка инициализации хранилища: "})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;

  // Once the other holder lets go, the first attempt succeeds.
  (*holder)->Close();
  auto opened = initStorage(path, log, time);
  ASSERT_TRUE(opened.ok()) << errorText(opened.error());
  EXPECT_NE(*opened, nullptr);
}

// Runs runProgram in the test process against a folder of the test's own. That works only for
// service commands: a run of the service would end in _Exit and take the test program with it.
class ServiceCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("CONFIG_FILE");
    ::setenv("NOX_CRASH_DSN", "", 1);
    // Named after the running test, so that two tests of this fixture do not share a
    // configuration, log or unit folder.
    root = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    seams.folders = std::make_shared<FixedFolders>(root);
    seams.dotEnv = root / ".env";
    seams.runner = runner;
    seams.unitFolder = root / "systemd";
    seams.interactive = true;
    seams.out = &out;
    seams.err = &err;
  }
  // seams is copied on each call, but the runner and the two streams behind it are shared, so
  // recorded commands and printed text add up over several runs in one test.
  int run(std::vector<const char*> arguments) {
    return runProgram(static_cast<int>(arguments.size()), arguments.data(), seams);
  }
  std::filesystem::path agentFolder() const { return root / "ProgramData/NOX/Agent"; }
  std::string logText() const { return readFileText(agentFolder() / "log/noxa.log"); }

  std::filesystem::path root;
  std::shared_ptr<RecordingCommandRunner> runner = std::make_shared<RecordingCommandRunner>();
  ProgramSeams seams;
  std::ostringstream out, err;
};

TEST_F(ServiceCommandTest, CommandsGoThroughTheHostAndNeverOpenTheStorage) {
  EXPECT_EQ(run({"noxa", "-s", "install"}), 0);
  const auto unit = readFileText(root / "systemd" / "nox-agent.service");
  EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos) << unit;
  const auto commands = runner->commands();
  // The recorder keeps the calls in order; enabling the unit has to be the second and last of
  // them.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].arguments, (std::vector<std::string>{"enable", "nox-agent.service"}));
  EXPECT_NE(logText().find("Выполнение сервисной операции: install"), std::string::npos) << logText();

  // A command the host does not know is refused with status 1.
  EXPECT_EQ(run({"noxa", "-s", "bogus"}), 1);
  EXPECT_NE(logText().find("Ошибка управления сервисом: "), std::string::npos) << logText();
  EXPECT_NE(err.str().find("Ошибка управления сервисом: "), std::string::npos) << err.str();
  EXPECT_TRUE(std::filesystem::exists(agentFolder() / "config.yml"));
  // The configuration is made before the program looks at the command, so config.yml is there even
  // after the refused run; the storage is opened only when the command is empty, so neither run
  // may leave storage.db.
  EXPECT_FALSE(std::filesystem::exists(agentFolder() / "storage.db"));
}

// Polls every 20 ms. The condition is tested before the clock, so it is evaluated at least once,
// and a condition that already holds costs no sleep.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Empty when the variable is not set; ChildProgram::start refuses an empty path rather than
// spawning it.
std::string programPath() {
  const char* program = std::getenv("NOXA_PROGRAM");
  return program ? program : "";
}

// True means skip: either no executable was named or the test does not run as root, without which
// a start from a terminal is refused, as the last test shows.
bool needsTheProgramAsRoot() { return std::getenv("NOXA_PROGRAM") == nullptr || ::geteuid() != 0; }

TEST(Program, WithoutAReachablePlatformItServesItsPortsAndEndsCleanlyOnSigterm) {
  if (needsTheProgramAsRoot()) GTEST_SKIP() << "needs the built program and administrator rights";
  const auto root = freshTestFolder("noxa-foreground");
  seedIdentity(root);
  const int gatewayPort = freeLoopbackPort();
  const int updaterPort = freeLoopbackPort();
  ChildProgram noxa(programPath(), root);
  noxa.set("NOXA_PORT", std::to_string(gatewayPort));
  noxa.set("NOXU_PORT", std::to_string(updaterPort));
  noxa.set("NOX_MQTT_HOST", "mqtt://127.0.0.1");
  // Nothing listens on this port or on the registration server's, so the cloud link fails quickly
  // while the two local servers have to come up regardless.
  noxa.set("NOX_MQTT_PORT", std::to_string(closedPort()));
  noxa.set("NOX_REG_HOST", "https://127.0.0.1:" + std::to_string(closedPort()));
  ASSERT_TRUE(noxa.start());

  EXPECT_TRUE(eventually([&] { return portAccepts(updaterPort) && portAccepts(gatewayPort); })) << noxa.log();
  // The seeded identity makes the client at once; its broker is not there.
  EXPECT_TRUE(eventually([&] {
    return noxa.log().find("Ошибка первоначального подключения к облаку") != std::string::npos;
  })) << noxa.log();
  // Sent only after both ports answer and the first cloud failure is logged, so the stop meets an
  // agent that is fully up, not one still starting.
  noxa.signal(SIGTERM);
  EXPECT_EQ(noxa.wait(), 0) << noxa.log();
  // Read after the exit, when the program has closed its log file, so the closing lines are in it.
  const auto log = noxa.log();
  for (const char* expected : {"Запуск сервиса NOX: Агент 0.2.2.0", "Хранилище успешно инициализировано",
                               "Старт сервиса из терминала", "Сервис успешно запущен", "Останавливаем сервис...",
                               "Агент не верифицирован, уведомление об отключении не отправляется",
                               "Все потоки завершились", "Сервис NOX: Агент v.0.2.2.0 остановлен"})
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  EXPECT_TRUE(std::filesystem::exists(root / "ProgramData/NOX/Agent/storage.db"));
}

TEST(Program, AStorageThatCannotBeOpenedEndsTheStartWithStatusOneAndSaysWhy) {
  if (needsTheProgramAsRoot()) GTEST_SKIP() << "needs the built program and administrator rights";
  // A file locked by another process, and a path that is a folder: each is
  // tried three times with the back-off between, side by side.
  const auto locked = freshTestFolder("noxa-locked");
  std::filesystem::create_directories(locked / "ProgramData/NOX/Agent");
  // The lock belongs to the test process and must last until both children have given up. children
  // is declared later and so destroyed earlier, which keeps the lock in place even when an
  // assertion leaves the test halfway.
  auto holder = Storage::NewBoltStorage((locked / "ProgramData/NOX/Agent/storage.db").string(), {"sessions", "tasks"});
  ASSERT_TRUE(holder.ok()) << errorText(holder.error());
  const auto folderInstead = freshTestFolder("noxa-storage-folder");
  // Creates a folder at the very path where the storage file belongs, so opening it fails for a
  // reason other than a lock.
  std::filesystem::create_directories(folderInstead / "ProgramData/NOX/Agent/storage.db");

  const struct {
    std::filesystem::path root;
    std::string reason;
  } kCases[] = {{locked, "Ошибка инициализации хранилища: timeout"}, {folderInstead, "storage.db: Is a directory"}};
  // Held by pointer because a ChildProgram kills its process when destroyed: stored by value, a
  // growing vector would copy the elements, destroy the old ones and so end children still in use.
  std::vector<std::unique_ptr<ChildProgram>> children;
  for (const auto& c : kCases) {
    children.push_back(std::make_unique<ChildProgram>(programPath(), c.root));
    // All are started before the first wait, so their back-offs of about 23.6 s overlap instead of
    // adding up.
    ASSERT_TRUE(children.back()->start());
  }
  for (size_t i = 0; i < children.size(); ++i) {
    auto& noxa = *children[i];
    EXPECT_EQ(noxa.wait(), 1) << noxa.log();
    const auto log = noxa.log();
    for (const char* expected : {"(попытка 1/3)", "(попытка 2/3)", "(попытка 3/3)", "Ошибка инициализации хранилища: "})
      EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    EXPECT_EQ(log.find("Сервис успешно запущен"), std::string::npos);
    const auto said = readFileText(kCases[i].root / "stderr");
    // rfind with position 0 matches only at the start, so the reason has to be the first thing on
    // standard error, with nothing printed before it.
    EXPECT_EQ(said.rfind("Ошибка инициализации хранилища: ", 0), 0u) << said;
    EXPECT_NE(said.find(kCases[i].reason), std::string::npos) << said;
  }
}

// The built program, many times at once, refusing a service command: every
// run ends with status 1, none crashes or hangs on its way out. Crash
// reporting is on (a loopback address nothing is sent to), as in the field.
TEST(Program, ARefusedServiceCommandEndsWithStatusOneEveryTime) {
  if (programPath().empty()) GTEST_SKIP() << "needs the built program";
  // The function is given each run's own folder and builds the environment from it, so the runs do
  // not share a configuration or a log.
  const Plix10::Services::Testing::ChildRun refused{
      programPath(), {"-s", "bogus"}, [](const std::filesystem::path& folder) {
        return std::vector<std::string>{"ProgramData=" + (folder / "ProgramData").string(),
                                        "NOX_CRASH_DSN=https://0123456789abcdef0123456789abcdef@127.0.0.1:9/215",
                                        "PATH=/usr/bin:/bin"};
      }};
  const auto root = freshTestFolder("noxa-refused-runs");
  constexpr int kRuns = 50;
  // Compares with fifty ones, so a mismatch shows which run ended otherwise and with what status.
  EXPECT_EQ(Plix10::Services::Testing::runChildrenTogether(refused, root, kRuns, kGenerous),
            std::vector<int>(kRuns, 1));
  // The runs' folders are numbered from 0; the first one's log stands for the rest.
  const auto log = readFileText(root / "0/ProgramData/NOX/Agent/log/noxa.log");
  EXPECT_NE(log.find("Ошибка управления сервисом: Unknown action bogus"), std::string::npos) << log;
}

// The crash reporter cannot be set up: the program ends with status 1 and
// a fatal line that a log at info level keeps.
TEST(Program, AFailedCrashReporterEndsTheProgramWithAFatalLine) {
  if (programPath().empty()) GTEST_SKIP() << "needs the built program";
  const Plix10::Services::Testing::ChildRun run{
      programPath(), {}, [](const std::filesystem::path& folder) {
        return std::vector<std::string>{"ProgramData=" + (folder / "ProgramData").string(),
                                        "NOX_CRASH_DSN=not an address", "NOXA_LOG_LEVEL=info", "PATH=/usr/bin:/bin"};
      }};
  const auto root = freshTestFolder("noxa-crash-reporter-failed");
  // runProgram has no return after its fatal message about crash reporting, so a status of 1 here
  // shows that logging the message ends the process.
  EXPECT_EQ(Plix10::Services::Testing::runChildrenTogether(run, root, 1, kGenerous), std::vector<int>{1});
  const auto log = readFileText(root / "0/ProgramData/NOX/Agent/log/noxa.log");
  EXPECT_NE(log.find(R"({"level":"fatal","time":)"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("msg":"Ошибка инициализации Sentry - invalid crash-reporting address)"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("FATAL:"), std::string::npos) << log;
}

TEST(Program, FromATerminalWithoutAdministratorRightsItRefusesToStart) {
  const char* program = std::getenv("NOXA_PROGRAM");
  if (!program) GTEST_SKIP() << "needs the built program";
  const auto root = freshTestFolder("noxa-unprivileged");
  // The unprivileged user writes its configuration, log and storage here.
  std::filesystem::create_directories(root / "ProgramData");
  for (const auto& folder : {root, root / "ProgramData"})
    std::filesystem::permissions(folder, std::filesystem::perms::all);
  const uid_t nobody = 65534;

  int terminal = -1;
  // The child gets a new terminal as its standard input, output and error, which is what makes the
  // program take itself for one started by hand.
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  // The group is dropped before the user, because without root the group could no longer be
  // changed. The statuses 90, 91 and 92 tell a failed preparation from the expected 1, and _exit
  // keeps the forked copy from running the test program's exit handlers.
  if (pid == 0) {
    // The child: drop to an unprivileged user when started as root.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(90);
    const std::string programData = "ProgramData=" + (root / "ProgramData").string();
    const char* envp[] = {programData.c_str(), "NOX_CRASH_DSN=", "NOXA_LOG_LEVEL=info", "PATH=/usr/bin:/bin", nullptr};
    const char* argv[] = {"noxa", nullptr};
    // The program looks for .env in its working folder, so it is moved into the test's folder
    // before it starts.
    if (::chdir(root.c_str()) != 0) ::_exit(91);
    ::execve(program, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    ::_exit(92);
  }
  std::string shown;
  char buffer[512];
  // Drained before waitpid: a child blocked on a full terminal would otherwise never end. Once the
  // child's side is closed, Linux reports an error rather than an end of file, so both 0 and -1
  // leave the loop.
  for (;;) {
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // the child closed the terminal
    shown.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << shown;
  EXPECT_NE(shown.find("Для запуска сервиса необходимы права администратора"), std::string::npos) << shown;
  const auto log = readFileText(root / "ProgramData/NOX/Agent/log/noxa.log");
  // The refusal has to come before the service starts, so the line announcing the start must be
  // missing.
  EXPECT_EQ(log.find("Запускаем сервис..."), std::string::npos) << log;
  // The reason stays in a log at info level.
  EXPECT_NE(log.find(R"({"level":"fatal","time":)"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("msg":"Для запуска сервиса необходимы права администратора"})"), std::string::npos) << log;
}

}  // namespace
}  // namespace Nox::Agent
