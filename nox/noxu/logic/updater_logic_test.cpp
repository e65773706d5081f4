/*
 * Runs the updater against a local update server and a local agent, with fake time and a fake
 * registry. publish puts installers on the server, makeLogic points the configuration at both
 * servers, and the tests then call getUpdates and processUpdate as MainLoop would. The installers
 * are shell scripts that append their name and arguments to one file, so its text shows what ran,
 * with which arguments and in which order. The other evidence is the requests the servers received
 * and the captured log lines.
 */
#include "nox/noxu/logic/updater_logic.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/client/grpc/agent/agent_server_for_tests.h"
#include "nox/noxu/client/rest/otaclient/update_server_for_tests.h"
#include "nox/noxu/helpers/cache_files.h"
#include "services/testkit/test_folder.h"

namespace Nox::Noxu::Logic {
namespace {

using namespace std::chrono_literals;
using namespace Plix10::Services;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;
using Testing::AgentServer;
using Testing::UpdateServer;

// Cleared before and after each test, so neither the surrounding environment nor a test that sets
// one of them affects the next.
const char* const kVariables[] = {"NOXU_OTA_DEFAULT_TOKEN", "NOXU_AGENT_PORT", "NOXU_OTA_URL", "NOXU_AGENT_HOST"};

struct Published {
  std::string product;  // "noxa agent", "noxu service"
  std::string version;
  std::string fileName;
  std::string bytes;
  std::string md5;  // empty: the bytes' own
};

class UpdaterLogicTest : public ::testing::Test {
 protected:
  // Also called by hand inside BadInputDownloadsAndRunsNothing to get a new folder and new servers
  // for each case. The clock, registry, context and log lines belong to the fixture and are not
  // renewed by it.
  void SetUp() override {
    for (const char* name : kVariables) ::unsetenv(name);
    root = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    server = std::make_unique<UpdateServer>(root);
    agent = std::make_unique<AgentServer>();
  }
  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
  }

  // A port of 0 means the running agent server; another value lets a test point at a port where
  // nothing answers. Anything the logic copies from the fixture, such as the clock, has to be
  // replaced before this call.
  std::unique_ptr<UpdaterLogic> makeLogic(int agentPort = 0) {
    auto config = Config::NewYAMLConfig({std::make_shared<FixedFolders>(root), root / ".env"});
    EXPECT_TRUE(config.ok());
    // Kept in the fixture and shared with the logic, so a test can still change settings after the
    // logic is made.
    config_ = *config;
    config_->GetSettings().OTA.URL = server->baseUrl();
    config_->GetSettings().Agent.Port = agentPort ? agentPort : agent->port();
    LogicSeams seams;
    seams.time = time;
    seams.registry = registry;
    // The REST client gets a clock of its own, so a wait of its would not be counted among the
    // sleepers on the fixture's clock.
    seams.rest.time = std::make_shared<FakeTime>();
    auto logic = NewUpdaterLogic(context, config_, log, seams);
    EXPECT_TRUE(logic.ok()) << errorText(logic.error());
    return std::move(*logic);
  }

  // An installer stand-in: appends its name and arguments to the order file.
  std::string installerScript(const std::string& name, int status = 0) const {
    // "$*" joins all arguments into one line. The status becomes the script's exit code, which is
    // how a test makes an installer fail.
    return "#!/bin/sh\necho \"" + name + " $*\" >> \"" + (root / "order").string() + "\"\nexit " +
           std::to_string(status) + "\n";
  }

  static std::string md5Of(const std::filesystem::path& folder, const std::string& bytes) {
    const auto file = folder / "md5-probe";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the digest is taken.
    std::ofstream(file, std::ios::binary) << bytes;
    auto digest = Helpers::calculateHash(file, Helpers::kHashMd5);
    std::filesystem::remove(file);
    return *digest;
  }

  // The announced size is always the real one. A digest given in the entry replaces the calculated
  // one, so such a file passes the length check and is refused by its MD5 alone.
  void publish(const std::vector<Published>& entries) {
    std::string list = R"({"data":[)";
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      const std::string path = "/files/" + e.fileName;
      server->file(path, e.bytes);
      list += (i ? "," : "") + std::string(R"({"packageName":")") + e.product + R"(","versionName":")" + e.version +
              R"(","meta":{"media":{"size":)" + std::to_string(e.bytes.size()) + R"(,"md5Hash":")" +
              (e.md5.empty() ? md5Of(root, e.bytes) : e.md5) + R"(","mediaLink":")" + server->url(path) +
              R"(","supportedPlatforms":[{"types":["windows"],"architectures":["386"]}]}}})";
    }
    Testing::CannedAnswer answer;
    answer.body = list + "]}";
    server->list({answer});
  }

  std::string order() const { return readFileText(root / "order"); }
  // Has to name the same folder as installersFolder of the logic, since tests place partial files
  // here and look for downloads here.
  std::filesystem::path installers() const { return root / "Program Files/NOX/Updater/installers"; }

  std::filesystem::path root;
  std::unique_ptr<UpdateServer> server;
  std::unique_ptr<AgentServer> agent;
  std::shared_ptr<Config::Config> config_;
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
  Context context = Context::withCancel(Context());
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  // The level lets debug messages through, and some tests look for those.
  Logging::Logger log{{Logging::withStandardError(lines), Logging::withLogLevel(0)}};

  bool logged(const std::string& text) const {
    for (const auto& line : lines->lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(UpdaterLogicTest, BothProductsTheServiceFirst) {
  publish({{"noxa agent", "1.5.0", "noxa-setup.exe", installerScript("noxa-setup.exe"), ""},
           {"noxu service", "0.2.4", "noxu-setup.exe", installerScript("noxu-setup.exe"), ""},
           {"noxa agent", "1.4.2", "noxa-same.exe", installerScript("noxa-same.exe"), ""}});
  auto logic = makeLogic();
  ASSERT_FALSE(logic->getUpdates());
  EXPECT_TRUE(logic->gotUpdates().NOXA.Flag);
  EXPECT_TRUE(logic->gotUpdates().Updater.Flag);
  // The fake registry is empty in this test, so 1.4.2 can only be the running agent's answer.
  EXPECT_EQ(logic->products().at("noxa").Version, "1.4.2");
  ASSERT_FALSE(logic->processUpdate());
  // The agent answered: its installer runs as a forced update.
  EXPECT_EQ(order(), "noxu-setup.exe /S /ALLUSERS=1\nnoxa-setup.exe /S /ALLUSERS=1 /forceUpdate\n");
  EXPECT_FALSE(logic->gotUpdates().NOXA.Flag);
  // Both agent entries have the same package, platforms and format, hence the same key.
  // filterUpdates keeps 1.5.0 and the 1.4.2 installer is never requested.
  EXPECT_FALSE(std::filesystem::exists(installers() / "noxa-same.exe"));
  EXPECT_TRUE(logged("Результат выполнения обновления {StdOut: StdErr: ExitCode:0 Err:<nil>}"));
}

TEST_F(UpdaterLogicTest, MissingAgentGetsInstalledWithoutForce) {
  publish({{"noxa agent", "0.0.1", "noxa-setup.exe", installerScript("noxa-setup.exe"), ""}});
  agent->stop();
  // Setting up the connection succeeds even though nothing listens on the port; it is GetInfo that
  // fails. That is why getUpdates below still returns no error.
  auto logic = makeLogic(Plix10::Services::Testing::closedPort());
  ASSERT_FALSE(logic->getUpdates());
  EXPECT_EQ(logic->products().at("noxa").Version, "0.0.0.0");
  EXPECT_TRUE(logged("Ошибка выделения версии Агента NOX из реестра Windows"));
  ASSERT_FALSE(logic->processUpdate());
  EXPECT_EQ(order(), "noxa-setup.exe /S /ALLUSERS=1\n");
}

TEST_F(UpdaterLogicTest, RegistryVersionStandsInForASilentAgent) {
  const std::string uninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  // The entry is found by its display name; the name of the subkey plays no part.
  registry->setString(uninstall + "\\{nox}", "DisplayName", "NOX: Агент");
  registry->setString(uninstall + "\\{nox}", "DisplayVersion", "1.5.0");
  publish({{"noxa agent", "1.5.0", "noxa-setup.exe", installerScript("noxa-setup.exe"), ""}});
  // The connection works but GetInfo fails, which sends getUpdates to the registry. Its 1.5.0
  // equals the offered version, so no installer is flagged.
  agent->failInfo(AgentServer::Failure{});
  auto logic = makeLogic();
  ASSERT_FALSE(logic->getUpdates());
  EXPECT_EQ(logic->products().at("noxa").Version, "1.5.0");
  EXPECT_FALSE(logic->gotUpdates().NOXA.Flag);  // nothing newer
}

TEST_F(UpdaterLogicTest, TokenIsKeptThenForgottenWhenRefused) {
  ::setenv("NOXU_OTA_DEFAULT_TOKEN", "built-in", 1);
  // The default token is set in the environment before makeLogic, because the configuration is
  // created there.
  publish({});
  auto logic = makeLogic();
  ASSERT_FALSE(logic->getUpdates());
  ASSERT_FALSE(logic->getUpdates());
  EXPECT_EQ(agent->settingsCalls.load(), 1);  // asked once, kept
  auto requests = server->requestsTo(Testing::kApplicationsPath);
  ASSERT_EQ(requests.size(), 2u);
  // The second request shows that the kept token is really used, not only that the agent was not
  // asked again.
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer agent-secret-token");

  // The agent renewed its token: the old one is refused, then forgotten.
  Testing::CannedAnswer refused;
  refused.status = 401;
  Testing::CannedAnswer fine;
  fine.body = R"({"data":[]})";
  server->list({refused, fine});
  // Renewed before the refused poll, yet that poll still sends the old token, because the agent is
  // asked only while the default one is in use. The new token arrives with the poll after it.
  agent->setPassword("renewed-token");
  const auto error = logic->getUpdates();
  ASSERT_TRUE(error);
  // A refused token is reported as code 9, and otaToken_ falls back to the default in the same
  // poll.
  EXPECT_EQ(CommonErrors::findCustomError(error)->Code, 9);
  EXPECT_EQ(logic->otaToken(), "built-in");
  ASSERT_FALSE(logic->getUpdates());
  EXPECT_EQ(agent->settingsCalls.load(), 2);
  requests = server->requestsTo(Testing::kApplicationsPath);
  EXPECT_EQ(requests.back().header("Authorization"), "Bearer renewed-token");
  // Neither the default token nor the renewed one may appear in a log line, at any level.
  for (const auto& line : lines->lines())
    EXPECT_TRUE(line.find("built-in") == std::string::npos && line.find("renewed-token") == std::string::npos) << line;
}

TEST_F(UpdaterLogicTest, EmptyPasswordMakesTheNextPollAskAgain) {
  publish({});
  agent->setPassword("");
  // The empty token is replaced by the default at the start of the second poll, which leads to the
  // second settings call.
  auto logic = makeLogic();
  ASSERT_FALSE(logic->getUpdates());
  ASSERT_FALSE(logic->getUpdates());
  EXPECT_EQ(agent->settingsCalls.load(), 2);
  // Without any token the list request carries no Authorization header.
  EXPECT_EQ(server->requestsTo(Testing::kApplicationsPath)[0].headers.count("Authorization"), 0u);
}

// Only the unreadable list makes getUpdates fail. The other cases go wrong for a single entry,
// which is logged and skipped, so the poll itself ends without an error and the flag stays down.
TEST_F(UpdaterLogicTest, BadInputDownloadsAndRunsNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int wantCode;  // of getUpdates; 0: none
  };
  const std::string script = installerScript("x");
  // In the names, %2e is an encoded dot, %3A a colon and %2f a slash, so the bad character shows
  // only after decoding.
  const Case kCases[] = {
      {"list not JSON",
       [&] {
         Testing::CannedAnswer broken;
         broken.body = "{not json";
         server->list({broken});
       },
       8},
      {"wrong MD5",
       [&] {
         publish({{"noxa agent", "1.5.0", "noxa-setup.exe", script, "00000000000000000000000000000000"}});
       },
       0},
      {"dot-dot name",
       [&] {
         publish({{"noxa agent", "1.5.0", "%2e%2e", script, ""}});
       },
       0},
      {"colon name",
       [&] {
         publish({{"noxa agent", "1.5.0", "a%3Ab.exe", script, ""}});
       },
       0},
      {"encoded separator",
       [&] {
         publish({{"noxa agent", "1.5.0", "..%2f..%2fevil.exe", script, ""}});
       },
       0},
  };
  for (const auto& c : kCases) {
    // Has to come before arrange, which publishes on the server created here.
    SetUp();
    c.arrange();
    auto logic = makeLogic();
    const auto error = logic->getUpdates();
    if (c.wantCode) {
      ASSERT_TRUE(error) << c.what;
      EXPECT_EQ(CommonErrors::findCustomError(error)->Code, c.wantCode) << c.what;
    }
    EXPECT_FALSE(logic->gotUpdates().NOXA.Flag) << c.what;
    ASSERT_FALSE(logic->processUpdate());
    // The order file lies in the case's own folder, so an empty text means that nothing ran in
    // this case.
    EXPECT_EQ(order(), "") << c.what;
    EXPECT_FALSE(std::filesystem::exists(root / "evil.exe")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(root / "Program Files/NOX/Updater/evil.exe")) << c.what;
  }
}

TEST_F(UpdaterLogicTest, CachedInstallerRules) {
  // isValidUpdate is called directly with a selection made by hand, so nothing is published and
  // the link is not fetched.
  auto logic = makeLogic();
  std::filesystem::create_directories(installers());
  const auto file = installers() / "noxa-setup.exe";
  const std::string tenMiB(10 * 1048576, 'a');
  // The digest is taken in the root folder, which keeps the probe file out of the installers
  // folder.
  UpdateInstance selection{"noxa agent", "1.5.0", {"https://h/noxa-setup.exe", 10 * 1048576, md5Of(root, tenMiB)}};
  struct Case {
    const char* what;
    std::optional<std::string> content;
    bool valid;
    int64_t offset;
    bool kept;
  };
  // The announced length is 10 MiB. The wrong MD5 case has that length but other bytes; 3 MiB
  // resumes at 2 MiB, one overlap back; 512 KiB is less than the overlap and starts over. kept
  // says whether the file survives the check.
  const Case kCases[] = {
      {"missing", std::nullopt, false, 0, false},
      {"valid", tenMiB, true, 0, true},
      {"wrong MD5", std::string(10 * 1048576, 'b'), false, 0, false},
      {"partial", std::string(3 * 1048576, 'a'), false, 2 * 1048576, true},
      {"too small", std::string(512 * 1024, 'a'), false, 0, false},
      {"longer than announced", std::string(11 * 1048576, 'a'), false, 0, false},
  };
  for (const auto& c : kCases) {
    // Valid and partial files stay on disk after their case, so the leftover is removed before the
    // next one.
    std::filesystem::remove(file);
    if (c.content) std::ofstream(file, std::ios::binary) << *c.content;
    const auto check = logic->isValidUpdate(file, selection);
    EXPECT_EQ(check.valid, c.valid) << c.what;
    EXPECT_EQ(check.offset, c.offset) << c.what;
    EXPECT_EQ(std::filesystem::exists(file), c.kept) << c.what;
  }
}

TEST_F(UpdaterLogicTest, PartialDownloadIsResumedAndChecked) {
  std::string bytes(3 * 1048576, 'x');
  // The first line replaces exactly ten bytes, so the filler keeps its length of 3 MiB.
  bytes.replace(0, 10, "#!/bin/sh\n");
  bytes += "\necho \"noxa-setup.exe $*\" >> \"" + (root / "order").string() + "\"\n";
  publish({{"noxa agent", "1.5.0", "noxa-setup.exe", bytes, ""}});
  std::filesystem::create_directories(installers());
  // Leaves 2097157 bytes on disk. Less the overlap of 1048576, the download has to go on from byte
  // 1048581, which is the Range expected below.
  std::ofstream(installers() / "noxa-setup.exe", std::ios::binary) << bytes.substr(0, 2 * 1048576 + 5);
  auto logic = makeLogic();
  ASSERT_FALSE(logic->getUpdates());
  // The flag goes up only if the old beginning and the resumed rest together give the announced
  // size and MD5.
  EXPECT_TRUE(logic->gotUpdates().NOXA.Flag);
  const auto requests = server->requestsTo("/files/noxa-setup.exe");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=1048581-");
}

TEST_F(UpdaterLogicTest, FailedServiceInstallerHoldsBackTheAgents) {
  publish({{"noxa agent", "1.5.0", "noxa-setup.exe", installerScript("noxa-setup.exe"), ""},
           {"noxu service", "0.2.4", "noxu-setup.exe", installerScript("noxu-setup.exe", 3), ""}});
  auto logic = makeLogic();
  ASSERT_FALSE(logic->getUpdates());
  const auto error = logic->processUpdate();
  ASSERT_TRUE(error);
  EXPECT_EQ(errorText(error), "exit status 3");
  // The agent's installer was downloaded and flagged as well, but processUpdate returned before
  // reaching it.
  EXPECT_EQ(order(), "noxu-setup.exe /S /ALLUSERS=1\n");
  EXPECT_TRUE(logged("Ошибка выполнения обновления Обновления Агента NOX exit status 3"));
}

TEST_F(UpdaterLogicTest, MainLoopPollsOneIntervalAfterStartAndEndsWithTheService) {
  // Replaced before makeLogic, which copies the pointer into the seams; the logic would otherwise
  // wait on the earlier clock.
  time = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  publish({});
  auto logic = makeLogic();
  // Must be set before MainLoop starts, because the ticker reads the interval only once.
  config_->GetSettings().OTA.PollingInterval = 10s;
  // Starts as an error, so the final check passes only if MainLoop itself returned success.
  Error result = newError("not ended");
  std::thread loop([&] { result = logic->MainLoop(); });
  // Time is moved only once all three waits have begun; an earlier advance could pass before the
  // ticker sleeps, and no poll would follow.
  ASSERT_TRUE(time->waitForSleepers(3));  // poll ticker, ping, watchdog
  EXPECT_TRUE(server->requestsTo(Testing::kApplicationsPath).empty());
  time->advance(10s);
  // The context is cancelled only after the request has arrived, otherwise the loop could end
  // before its first poll.
  ASSERT_TRUE(server->server().waitForRequests(1));
  context.cancel();
  // The result is written by the other thread and may be read only after the join.
  loop.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(logged("Выбран формат пакетов обновления: exe"));
  EXPECT_TRUE(logged("Мониторинг остановлен"));
}

}  // namespace
}  // namespace Nox::Noxu::Logic
