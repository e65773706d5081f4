/*
 * Drives ServiceApp through start, retries, main loop and shutdown with a fake clock, and with
 * seams that record an exit or a stop request instead of carrying it out. The app works on its own
 * threads, so a test waits until the expected sleep or log line shows up, moves the clock, and
 * then reads the log lines, the exit codes and the stop counter. The fixture leaves makeLogic
 * empty: a test whose Run gets that far sets its own, either a failing one or one that builds the
 * real logic on the same clock.
 */
#include "nox/noxu/app/service_app.h"

#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxu/client/grpc/agent/agent_server_for_tests.h"
#include "nox/noxu/helpers/wait_for_tests.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

namespace Nox::Noxu::App {
namespace {

using Nox::Noxu::Testing::waitFor;
using namespace std::chrono_literals;
using namespace Plix10::Services;
using Plix10::Services::Testing::freshTestFolder;

class ServiceAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NOXU_AGENT_PORT");
    // The folder takes the running test's name, so tests of this fixture do not share files.
    root = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    auto made = Config::NewYAMLConfig({std::make_shared<FixedFolders>(root), root / ".env"});
    ASSERT_TRUE(made.ok());
    config = *made;
    seams.time = time;
    seams.admin = std::make_shared<FixedAdminCheck>(true);
    seams.reporter = std::make_shared<Plix10::Services::RecordingReporter>();
    seams.exitProcess = [this](int status) {
      std::lock_guard lock(exitsMutex);
      exits.push_back(status);
    };
    // Called from the app's side while the test polls the value, hence the atomic counter.
    seams.requestServiceStop = [this] { ++stopRequests; };
    seams.out = &out;
  }

  // The service's thread ends the process; the test reads what it asked.
  std::vector<int> exitCodes() {
    std::lock_guard lock(exitsMutex);
    return exits;
  }

  size_t count(const std::string& text) const {
    size_t found = 0;
    // Adds one for each line that holds the text, however often it occurs there. It is a substring
    // match: "Сервис остановлен" also counts the line "Сервис остановлен по таймауту".
    for (const auto& line : lines->lines()) found += line.find(text) != std::string::npos;
    return found;
  }

  std::filesystem::path root;
  std::shared_ptr<Config::Config> config;
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  // ServiceApp keeps a reference to this logger. The tests create the app as a local, so it is
  // gone before the fixture's members are.
  Logging::Logger log{{Logging::withStandardError(lines), Logging::withLogLevel(0)}};
  AppSeams seams;
  std::mutex exitsMutex;
  std::vector<int> exits;
  std::atomic<int> stopRequests{0};
  std::ostringstream out;
};

TEST_F(ServiceAppTest, RunRetriesEveryFiveSecondsWhileTheLogicCannotBeMade) {
  std::atomic<int> attempts{0};
  seams.makeLogic = [&](Context, std::shared_ptr<Config::IConfig>,
                        const Logging::Logger&) -> Result<std::unique_ptr<Logic::UpdaterLogic>> {
    ++attempts;
    return newError("ошибка подключения к Агенту: invalid agent address");
  };
  ServiceApp app(config, log, false, seams);
  // An empty Error converts to false, so ASSERT_FALSE here means that the start succeeded.
  ASSERT_FALSE(app.start());
  EXPECT_FALSE(app.isInteractiveMode());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Once Run sleeps, its attempt is over and the count is stable. Advancing the clock before
    // that could miss the sleep.
    ASSERT_TRUE(time->waitForSleepers(1));
    EXPECT_EQ(attempts.load(), attempt);
    EXPECT_EQ(time->sleeps().back(), 5s);
    time->advance(5s);
    ASSERT_TRUE(waitFor([&] { return attempts.load() == attempt + 1; }));
  }
  // The first attempt and the three advances make four attempts. The fourth sleep shows that the
  // last failure has been handled, so four error lines are expected.
  ASSERT_TRUE(time->waitForSleepers(1));
  EXPECT_EQ(count("Ошибка создания UpdaterLogic: ошибка подключения к Агенту"), 4u);
  EXPECT_EQ(count("Сервис успешно запущен"), 0u);
  EXPECT_EQ(count("Старт сервиса из операционной системы"), 1u);

  // The retries hold Run's count: the shutdown waits its bound and says so.
  std::thread shutdown([&] { app.Shutdown(); });
  // The two sleepers are the retry pause and the bounded wait of Shutdown. Shutdown needs its own
  // thread because it blocks until this one moves the clock.
  ASSERT_TRUE(time->waitForSleepers(2));
  time->advance(10s);
  shutdown.join();
  EXPECT_EQ(count("Сервис остановлен по таймауту"), 1u);
}

TEST_F(ServiceAppTest, LogicRunsUntilTheServiceContextEnds) {
  // Declared before the app, so the agent still serves while the app is being destroyed.
  Testing::AgentServer agent;
  config->GetSettings().Agent.Port = agent.port();
  // Nothing listens on this port, so requests to the update server fail locally.
  config->GetSettings().OTA.URL = "https://127.0.0.1:" + std::to_string(Plix10::Services::Testing::closedPort());
  seams.makeLogic = [&](Context context, std::shared_ptr<Config::IConfig> cnf, const Logging::Logger& logger) {
    Logic::LogicSeams logicSeams;
    logicSeams.time = time;
    logicSeams.runner = std::make_shared<RecordingCommandRunner>();
    return Logic::NewUpdaterLogic(std::move(context), std::move(cnf), logger, logicSeams);
  };
  ServiceApp app(config, log, false, seams);
  ASSERT_FALSE(app.start());
  ASSERT_TRUE(waitFor([&] { return count("Сервис успешно запущен") == 1; }));
  EXPECT_EQ(count("Сервис linux-systemd запускается..."), 1u);
  app.Shutdown();
  EXPECT_EQ(count("Сервис остановлен"), 1u);
  EXPECT_EQ(count("Машина состояний остановлена"), 1u);
  // The stop request may come after Shutdown has returned, so it is waited for. Only then does the
  // empty list of exit codes show that a service run asks the service manager and does not end the
  // process.
  ASSERT_TRUE(waitFor([&] { return stopRequests.load() == 1; }));
  EXPECT_TRUE(exitCodes().empty());
}

TEST_F(ServiceAppTest, FromATerminalTheEndOfTheContextEndsTheProcessWithOne) {
  Testing::AgentServer agent;
  config->GetSettings().Agent.Port = agent.port();
  seams.makeLogic = [&](Context context, std::shared_ptr<Config::IConfig> cnf, const Logging::Logger& logger) {
    Logic::LogicSeams logicSeams;
    logicSeams.time = time;
    return Logic::NewUpdaterLogic(std::move(context), std::move(cnf), logger, logicSeams);
  };
  // The third argument makes this a terminal run. The fixture's admin check answers true, so start
  // passes the rights check.
  ServiceApp app(config, log, true, seams);
  ASSERT_FALSE(app.start());
  EXPECT_TRUE(app.isInteractiveMode());
  EXPECT_EQ(count("Старт сервиса из терминала"), 1u);
  ASSERT_TRUE(waitFor([&] { return count("Сервис успешно запущен") == 1; }));
  app.Shutdown();
  ASSERT_TRUE(waitFor([&] { return exitCodes().size() == 1; }));
  EXPECT_EQ(exitCodes()[0], 1);
  EXPECT_EQ(count("Останавливаем сервис по не известной причине..."), 1u);
}

TEST_F(ServiceAppTest, ShutdownWithNothingRunningEndsAtOnce) {
  ServiceApp app(config, log, false, seams);
  app.Shutdown();
  EXPECT_EQ(count("Остановка сервиса..."), 1u);
  // The text would also match the timeout line, so the zero count below is needed to show a normal
  // end. No one advances the clock here: a wait for the time bound would hang the test.
  EXPECT_EQ(count("Сервис остановлен"), 1u);
  EXPECT_EQ(count("по таймауту"), 0u);
  EXPECT_FALSE(app.stop());
  EXPECT_EQ(count("Останавливаем сервис..."), 1u);
}

TEST_F(ServiceAppTest, RightsAreCheckedFromATerminal) {
  // The threadsafe style runs the test binary again for each exit case instead of only forking,
  // which matters in a program that has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    Result<bool> answer;
    const char* message;
  };
  // One case has the rights denied, the other cannot determine them. Both must end the process,
  // with different messages.
  const Case kCases[] = {{false, "Для запуска сервиса необходимы права администратора"},
                         {Result<bool>(newError("no token")), "ошибка определения прав пользователя"}};
  for (const auto& c : kCases) {
    seams.admin = std::make_shared<FixedAdminCheck>(c.answer);
    // EXPECT_EXIT matches the child's standard error, so the app gets a logger without the memory
    // writer, whose lines would be lost with the child. The exitProcess seam only records, so the
    // exit seen here does not come from it.
    EXPECT_EXIT(
        {
          Logging::Logger stderrLog{{Logging::withLogLevel(0)}};
          ServiceApp app(config, stderrLog, true, seams);
          (void)app.start();
        },
        ::testing::ExitedWithCode(1), c.message);
  }
  // Under the service manager there is no such check.
  seams.admin = std::make_shared<FixedAdminCheck>(false);
  // A failing factory is enough: the test looks only at the result of start and needs no agent.
  seams.makeLogic = [](Context, std::shared_ptr<Config::IConfig>,
                       const Logging::Logger&) -> Result<std::unique_ptr<Logic::UpdaterLogic>> {
    return newError("no");
  };
  ServiceApp app(config, log, false, seams);
  EXPECT_FALSE(app.start());
}

}  // namespace
}  // namespace Nox::Noxu::App
