/*
 * Runs the service through its start, its shutdown notice and its stop, on a real configuration
 * and storage file with fake components. The two fake servers count themselves in a shared counter
 * until the service's context ends, and the fake platform client hands the running bus back to the
 * test. Through that bus the tests store parameters, watch the notice go out and answer it as the
 * cloud link would. Changes to the lifecycle settings have to come before startService, which
 * passes them to the constructor. The last test covers a start that is refused, in a child
 * process.
 */
#include <atomic>
#include <sstream>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/logger/writer.h"
#include "services/testkit/test_folder.h"

namespace Nox::App {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

// An upper bound for polling only: eventually returns as soon as its condition holds, so the full
// 30 seconds are spent only when a test fails.
constexpr auto kGenerous = 30s;

// Polls every 5 ms. The condition is tried before the deadline is looked at, so one that already
// holds succeeds without a sleep. It is called on the test's thread and has to take any lock it
// needs itself.
template <class Condition>
bool eventually(Condition condition) {
  // The steady clock does not jump when the system time is changed, so the bound keeps its length.
  auto until = std::chrono::steady_clock::now() + kGenerous;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The service on a real configuration and storage file, its components
// fakes that record what they see; the cloud link's answer to the shutdown
// notice is played by the test.
class LifecycleTest : public ::testing::Test {
 protected:
  // Builds what the ServiceApp constructor takes, but starts nothing: a test may still replace a
  // component or shorten the wait before it calls startService.
  void SetUp() override {
    folder = Plix10::Services::Testing::freshTestFolder("service_lifecycle");
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders), folder / "config.yml",
                            {folders, Plix10::Services::systemTime(), nullptr, folder / ".env"});
    auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"});
    ASSERT_TRUE(opened.ok()) << errorText(opened.error());
    st = *opened;
    // Parameters are stored sealed, so the storage needs the key before the service handles its
    // first write.
    st->SetSecretKey(cnf->GetSettings().Storage.Key);
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    // Level 0 keeps info and debug lines too; the tests look for info lines to tell one way out
    // from another.
    log->SetLevel(0);
    // An interactive start asks this check first. Any answer but true goes to a fatal line, which
    // ends the process and would take the test run with it.
    lifecycle.admin = std::make_shared<Plix10::Services::FixedAdminCheck>(true);
    lifecycle.out = &out;
    // Set here so that reporter() does not fall back to the process-wide reporter when a component
    // faults.
    lifecycle.reporter = std::make_shared<Plix10::Services::RecordingReporter>();
    // The servers serve until the service's context ends.
    auto serve = [this](const Context& ctx, std::shared_ptr<Bus::EventBus>) {
      // Counted inside the body, after runComponent has taken the wait group place, so a count of
      // 2 also means that both servers are in the wait group.
      ++serving;
      while (!ctx.done()) std::this_thread::sleep_for(5ms);
      --serving;
    };
    lifecycle.components.appServer = serve;
    lifecycle.components.updaterServer = serve;
    // Returns at once and leaves the wait group alone. runComponent takes no place for the
    // platform client either, so this fake cannot hold up the stop.
    lifecycle.components.platformClient = [this](const Context&, std::shared_ptr<Bus::EventBus> eb, WaitGroup&) {
      std::lock_guard lock(mutex);
      cloudBus = eb;
    };
  }
  // Returns once both servers are serving and the bus is known. Run subscribes the store handlers
  // before it starts the components, so by then the bus also answers store requests.
  void startService() {
    app = std::make_unique<ServiceApp>(cnf, st, log, Plix10::Services::systemTime(), lifecycle);
    ASSERT_EQ(app->start(), nullptr);
    ASSERT_TRUE(eventually([&] {
      // The platform client's thread writes cloudBus under this mutex, so the poll reads it under
      // the same one.
      std::lock_guard lock(mutex);
      return serving.load() == 2 && cloudBus;
    }));
    // Watches publications without being a subscriber, so recording the notice does not answer it.
    // The cast needs the exact type the topic carries.
    cloudBus->setObserver([this](const Bus::Envelope& envelope) {
      if (envelope.topic != Topics::kConnCloseRequest.Name) return;
      std::lock_guard lock(mutex);
      notices.push_back(std::any_cast<std::vector<Bus::BusinessApp>>(envelope.value));
      // What the cloud link answers once the notice went out; the
      // service must still be running then.
      stillServingAtNotice = serving.load() == 2;
    });
  }
  // Waits until the write has been handled, so that a read made straight after it finds the new
  // value.
  void write(const std::string& key, Json::Value value) {
    cloudBus->Publish(Topics::kParamWrite, Bus::Param{key, std::move(value)});
    ASSERT_TRUE(cloudBus->waitForDeliveries(20s));
  }
  // Whether a line from the given one on holds the text.
  bool logged(const std::string& text, size_t from = 0) {
    const auto all = lines->lines();
    for (size_t at = from; at < all.size(); ++at)
      if (all[at].find(text) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path folder;
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::ostringstream out;
  LifecycleSeams lifecycle;
  std::unique_ptr<ServiceApp> app;
  // How many fake servers are inside their body at the moment; 2 while the service runs normally,
  // 0 after a clean stop.
  std::atomic<int> serving{0};
  std::shared_ptr<Bus::EventBus> cloudBus;
  std::mutex mutex;
  std::vector<std::vector<Bus::BusinessApp>> notices;
  // Taken when the notice is published, since after the stop it is too late to tell whether the
  // servers were still up.
  bool stillServingAtNotice = false;
  // Ends the component that ignores the service's context in the test of the bounded wait.
  std::atomic<bool> release{false};
};

// Calls the notice directly, without a stop, so one running service serves all the cases. The case
// that sends comes last, which lets the earlier ones require that no notice has been recorded at
// all.
TEST_F(LifecycleTest, TheShutdownNoticeGoesOutOnlyForAVerifiedAgentWithARealAppUid) {
  struct Case {
    Json::Value verified;
    Json::Value appUid;
    const char* line;  // why no notice went out; none when one did
  };
  const Case cases[] = {
      {Json::Value("true"), Json::Value("agent-1"),
       "Агент не верифицирован, уведомление об отключении не отправляется"},
      {Json::Value(true), Json::Value(""), "AppUID агента не найден, уведомление об отключении не отправляется"},
      {Json::Value(true), Json::Value(7), "AppUID агента не найден, уведомление об отключении не отправляется"},
      {Json::Value(true), Json::Value("temp_x1"),
       "AppUID агента - временный, уведомление об отключении не отправляется"},
      {Json::Value(true), Json::Value("agent-1"), nullptr},
  };
  startService();
  for (const auto& c : cases) {
    write("verified", c.verified);
    write("appuid", c.appUid);
    // Two cases expect the same line. Searching only from here on keeps the case with the number 7
    // from passing on the line left by the empty string before it.
    const size_t from = lines->lines().size();
    app->sendShutdownNotifications();
    std::lock_guard lock(mutex);
    if (c.line) {
      EXPECT_TRUE(logged(c.line, from)) << c.line;
      EXPECT_TRUE(notices.empty());
    } else {
      ASSERT_EQ(notices.size(), 1u);
      ASSERT_EQ(notices[0].size(), 1u);
      // The agent's own entry has no session, identifier or secret. It is the only one, as no
      // application was written to the fresh storage.
      EXPECT_EQ(notices[0][0], (Bus::BusinessApp{"", "", "agent-1", "Велта Агент", true, "0.2.2.0", ""}));
      // Nobody answered for the cloud link: logged, and the stop goes on.
      EXPECT_TRUE(logged("Не дождались подтверждения отправки уведомления об отключении", from));
    }
  }
}

// stop publishes the notice, cancels the context and then waits for Run's clean-up, in that order.
// Cancelling first would let the servers end before the cloud link had told the platform.
TEST_F(LifecycleTest, StopSendsTheNoticeWhileTheComponentsRunThenWaitsForThem) {
  startService();
  write("verified", Json::Value(true));
  write("appuid", Json::Value("agent-1"));
  // A connected verified application goes into the notice after the agent.
  cloudBus->Publish(Topics::kAppWrite, Bus::BusinessApp{"sid-1", "app-1", "uid-1", "Касса", true, "1.0", "s"});
  cloudBus->Publish(Topics::kSessionWrite, Bus::Session{"sid-1", "app-1", "Касса", "1.0"});
  ASSERT_TRUE(cloudBus->waitForDeliveries(20s));
  // Plays the cloud link: the answer ends the wait for a confirmation, so the timeout warning
  // checked below must be missing.
  cloudBus->Subscribe<std::vector<Bus::BusinessApp>>(
      Topics::kConnCloseRequest,
      [this](const std::vector<Bus::BusinessApp>&) { cloudBus->Publish(Topics::kConnCloseResponse, true); });

  ASSERT_EQ(app->stop(), nullptr);
  // Run's clean-up signals the exit only after WaitAndClose, and both servers held a place in the
  // wait group, so none may be left when stop returns.
  EXPECT_EQ(serving.load(), 0);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].size(), 2u);
    EXPECT_EQ(notices[0][0].AppUID, "agent-1");
    EXPECT_EQ(notices[0][1].AppUID, "uid-1");
    EXPECT_TRUE(stillServingAtNotice);
  }
  EXPECT_FALSE(logged("Не дождались подтверждения отправки уведомления об отключении"));
  for (const char* expected : {"Старт сервиса из терминала", "Сервис успешно запущен",
                               "Получен сигнал остановки сервиса", "Все потоки завершились"})
    EXPECT_TRUE(logged(expected)) << expected;
}

// The updater fake ignores the context and keeps its wait group place, so WaitAndClose gives up
// after 200 ms and stop still returns without an error.
TEST_F(LifecycleTest, AComponentThatDoesNotEndIsAbandonedAtTheBound) {
  lifecycle.componentsWait = 200ms;
  lifecycle.components.updaterServer = [this](const Context&, std::shared_ptr<Bus::EventBus>) {
    ++serving;
    while (!release) std::this_thread::sleep_for(5ms);
    --serving;
  };
  startService();
  ASSERT_EQ(app->stop(), nullptr);
  EXPECT_TRUE(logged("Тайм-аут завершения! Принудительно выходим"));
  EXPECT_FALSE(logged("Все потоки завершились"));
  // The ServiceApp destructor joins the component threads with no bound, so the test would hang at
  // its end without this.
  release = true;  // the abandoned component may end now
}

// Without administrator rights, or when they cannot be checked, the start
// ends the process with a fatal line that a log at info level keeps.
TEST_F(LifecycleTest, ARefusedOrFailedRightsCheckEndsWithAFatalLine) {
  // In this style the child process runs the test binary anew up to the statement under test,
  // instead of going on from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    Plix10::Services::Result<bool> answer;
    const char* line;
  };
  const Case kCases[] = {{false, "Для запуска сервиса необходимы права администратора"},
                         {Plix10::Services::newError("нет ответа"), "ошибка определения прав пользователя"}};
  // Gives the cases separate files, rights-1.log and rights-2.log, so that the check from the
  // start of the file sees one case's line only. The child counts the same way and reaches the
  // same name.
  int number = 0;
  for (const auto& c : kCases) {
    const auto file = folder / ("rights-" + std::to_string(++number) + ".log");
    // The statement runs in the child, so the replaced admin check and the exit do not touch this
    // process. The file is what carries the log line back.
    EXPECT_EXIT(
        {
          auto fileLog = std::make_shared<Logging::Logger>(
              std::vector<Logging::Option>{Logging::withLogLevel(1), Logging::withFile(file.string())});
          lifecycle.admin = std::make_shared<Plix10::Services::FixedAdminCheck>(c.answer);
          ServiceApp refused(cnf, st, fileLog, Plix10::Services::systemTime(), lifecycle);
          (void)refused.start();
        },
        ::testing::ExitedWithCode(1), c.line);
    const auto written = Plix10::Services::Testing::readFileText(file);
    // Position 0 makes this a check of the prefix: the fatal line must be the first thing in the
    // file, with no info line before it.
    EXPECT_EQ(written.rfind(R"({"level":"fatal","time":)", 0), 0u) << written;
    EXPECT_NE(written.find(std::string(R"("msg":")") + c.line + "\"}\n"), std::string::npos) << written;
  }
}

}  // namespace
}  // namespace Nox::App
