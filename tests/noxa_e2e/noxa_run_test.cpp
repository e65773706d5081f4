// The built agent against real peers: the broker, the scripted platform and
// the scripted registration server with the test CA. Child runs are few and
// long: the agent's spreads and windows cannot be shortened from outside.
#include <signal.h>

#include <atomic>

#include <grpcpp/grpcpp.h>
#include <json/writer.h>

#include "nox/noxa/cmd/child_program.h"
#include "nox/noxa/cmd/seeded_identity.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "nox/noxu/client/rest/otaclient/update_server_for_tests.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"
#include "software_agent.grpc.pb.h"
#include "tests/noxa_e2e/agent_peers.h"

namespace Nox::EndToEnd {
namespace {

using Agent::Testing::ChildProgram;
using Agent::Testing::seedIdentity;
using Mqtt::Testing::freeLoopbackPort;
using Mqtt::Testing::portAccepts;
using Mqtt::Testing::TestBroker;
using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;
using Plix10::Services::Testing::ScriptedServer;

const std::string kAuid = "e2e-agent-1";
const std::string kAppUid = "A-e2e-7";

std::string programPath() {
  const char* program = std::getenv("NOXA_PROGRAM");
  return program ? program : "";
}

bool runnable() { return !programPath().empty() && ::geteuid() == 0; }

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// One agent's world: its folder, the broker, the registration server and
// the platform; each run of the program starts on the same files.
class AgentRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runnable()) GTEST_SKIP() << "needs the built program and administrator rights";
    root = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    broker = std::make_unique<TestBroker>(root / "broker");
    certificates = Plix10::Services::Testing::makeTestCertificates(root / "ca");
    registration = std::make_unique<ScriptedServer>(certificates);
    platform = std::make_unique<FakePlatform>(broker->plainUrl(), kAuid, quiet);
    gatewayPort = freeLoopbackPort();
    updaterPort = freeLoopbackPort();
  }

  // ownConfigFile: CONFIG_FILE names a file outside the agent's folder;
  // tls: the broker's TLS listener, trusted through the test CA.
  std::unique_ptr<ChildProgram> start(bool ownConfigFile = true, bool tls = false) {
    std::filesystem::create_directories(configFile().parent_path());
    auto noxa = std::make_unique<ChildProgram>(programPath(), root);
    noxa->set("NOXA_PORT", std::to_string(gatewayPort));
    noxa->set("NOXU_PORT", std::to_string(updaterPort));
    noxa->set("NOX_MQTT_HOST", tls ? "mqtts://localhost" : "mqtt://127.0.0.1");
    noxa->set("NOX_MQTT_PORT", std::to_string(portOf(tls ? broker->tlsUrl() : broker->plainUrl())));
    noxa->set("NOX_REG_HOST", registration->baseUrl());
    noxa->set("SSL_CERT_FILE", (tls ? broker->certificates().caCertificate : certificates.caCertificate).string());
    if (ownConfigFile) noxa->set("CONFIG_FILE", configFile().string());
    EXPECT_TRUE(noxa->start());
    return noxa;
  }
  std::filesystem::path configFile() const { return root / "agent-config" / "config.yml"; }
  size_t registrations() const {
    size_t count = 0;
    for (const auto& request : registration->requests()) count += request.path == "/api/v1/registration";
    return count;
  }
  size_t connects() const { return brokerLines(*broker, "New client connected", "agent:" + kAuid + ":"); }
  size_t disconnects() const { return brokerLines(*broker, "disconnected", "Client agent:" + kAuid + ":"); }
  size_t subscribes() const { return brokerLines(*broker, "Received SUBSCRIBE from", "agent:" + kAuid + ":"); }
  size_t unsubscribes() const { return brokerLines(*broker, "Received UNSUBSCRIBE from", "agent:" + kAuid + ":"); }
  // A task's final answer, once its "done" status came.
  std::optional<Json::Value> doneOf(const std::string& service, const std::string& operation, const std::string& task) {
    for (const auto& r : platform->on(service, operation)) {
      auto parsed = Plix10::Services::parseJsonStrict(r.payload);
      if (parsed && (*parsed)["task"].asString() == task && (*parsed)["status"].asString() == "done") return *parsed;
    }
    return std::nullopt;
  }
  std::optional<Json::Value> exportConfig(const std::string& task) {
    const std::string command = R"({"type":"config","task":")" + task + R"(","appuid":")" + kAppUid + R"("})";
    if (!platform->sendUntil("zor.config", "config_export", command,
                             [&] { return !statusesOf(platform->on("zor.config", "config_export"), task).empty(); }))
      return std::nullopt;
    std::optional<Json::Value> done;
    eventually([&] { return (done = doneOf("zor.config", "config_export", task)).has_value(); });
    return done;
  }

  Logging::Logger quiet{{Logging::withLogLevel(0), Logging::withDisablePrint()}};
  std::filesystem::path root;
  std::unique_ptr<TestBroker> broker;
  Plix10::Services::Testing::TestCertificates certificates;
  std::unique_ptr<ScriptedServer> registration;
  std::unique_ptr<FakePlatform> platform;
  int gatewayPort = 0;
  int updaterPort = 0;
};

// A first start registers once, opens and closes its windows, takes its
// application through registration and verification, imports a
// configuration onto disk, stops with the disconnection notice, and a
// second start on the same files keeps identity and configuration.
TEST_F(AgentRuns, RegistersOnceWorksInWindowsAndARestartKeepsWhatItLearnt) {
  // A window of 40 s and a pause of 2 s between windows.
  registration->script("POST", "/api/v1/registration",
                       {{200,
                         {},
                         R"({"auid":")" + kAuid + R"(","token":")" + Agent::Testing::kSeededToken +
                             R"(","connection_ttl":40,"next_connection":2,"mqtt_url":")" + broker->plainUrl() +
                             R"(","next_timeout_update":100000000})"}});
  auto noxa = start();

  ASSERT_TRUE(eventually([&] { return registrations() == 1; })) << noxa->log();
  ASSERT_TRUE(eventually([&] { return connects() >= 1 && subscribes() >= 1; })) << noxa->log() << broker->log();

  // The agent's application: a temporary id registered, then verified.
  ASSERT_TRUE(eventually([&] { return !platform->on("zor.management", "register_app").empty(); })) << noxa->log();
  const auto asked = Plix10::Services::parseJsonStrict(platform->on("zor.management", "register_app")[0].payload);
  ASSERT_TRUE(asked.ok());
  const std::string temporary = (*asked)["params"]["applications"][0]["temporary_id"].asString();
  EXPECT_EQ(temporary.rfind("temp_", 0), 0u) << temporary;
  EXPECT_EQ(platform->on("zor.management", "register_app")[0].qos, 2);
  ASSERT_TRUE(platform->sendUntil("zor.management", "register_app",
                                  R"({"result":[{"temporary_id":")" + temporary + R"(","id":")" + kAppUid + R"("}]})",
                                  [&] { return !platform->on("zor.management", "verify_app").empty(); }))
      << noxa->log();
  EXPECT_EQ(platform->on("nox.stats", "static").size(), 1u);
  EXPECT_EQ(platform->on("nox.stats", "dynamic").size(), 1u);
  ASSERT_TRUE(platform->sendUntil("zor.management", "verify_app",
                                  R"({"result":[{"application":")" + kAppUid + R"("}]})",
                                  [&] { return !platform->on("zor.config", "report").empty(); }))
      << noxa->log();

  // An import for the agent: accepted, executing, done at QoS 1, and the
  // file on disk changed.
  auto exported = exportConfig("t-export");
  ASSERT_TRUE(exported) << noxa->log();
  Json::Value settings = (*exported)["result"];
  ASSERT_TRUE(settings["settings"]["log_depth_in_days"].isObject()) << compact(*exported);
  settings["settings"]["log_depth_in_days"]["value"] = 17;
  const std::string import =
      R"({"type":"config","task":"t-import","appuid":")" + kAppUid + R"(","params":)" + compact(settings) + "}";
  ASSERT_TRUE(platform->sendUntil("zor.config", "config_import", import, [&] {
    return !statusesOf(platform->on("zor.config", "config_import"), "t-import").empty();
  }));
  ASSERT_TRUE(eventually([&] { return doneOf("zor.config", "config_import", "t-import").has_value(); }));
  const auto importStatuses = statusesOf(platform->on("zor.config", "config_import"), "t-import");
  ASSERT_GE(importStatuses.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(importStatuses.begin(), importStatuses.begin() + 3),
            (std::vector<std::string>{"accepted/1", "executing/1", "done/1"}));
  EXPECT_NE(readFileText(configFile()).find("log_depth_in_days: 17"), std::string::npos) << readFileText(configFile());

  // A window ends (its topics dropped, then the disconnection at the
  // broker) and the next one opens with its subscriptions anew.
  const size_t unsubscribesBefore = unsubscribes();
  const size_t disconnectsBefore = disconnects();
  ASSERT_TRUE(eventually([&] { return unsubscribes() > unsubscribesBefore && disconnects() > disconnectsBefore; }))
      << broker->log();
  const size_t connectsBefore = connects();
  const size_t subscribesBefore = subscribes();
  ASSERT_TRUE(eventually([&] { return connects() > connectsBefore && subscribes() > subscribesBefore; }))
      << broker->log();

  // The stop of a verified agent, in a window: the notice, then status 0.
  noxa->signal(SIGTERM);
  EXPECT_EQ(noxa->wait(), 0) << noxa->log();
  const std::string firstLog = noxa->log();
  EXPECT_EQ(firstLog.find("Тайм-аут завершения!"), std::string::npos) << firstLog;
  EXPECT_GE(platform->on("zor.update", "connection_stop").size(), 1u) << firstLog;

  // The second start on the same files: no registration, the imported
  // value still in force.
  const size_t connectsOfFirstRun = connects();
  noxa = start();
  ASSERT_TRUE(eventually([&] { return connects() > connectsOfFirstRun; })) << noxa->log();
  auto again = exportConfig("t-export-2");
  ASSERT_TRUE(again) << noxa->log();
  EXPECT_EQ((*again)["result"]["settings"]["log_depth_in_days"]["value"].asInt(), 17) << compact(*again);
  EXPECT_EQ(registrations(), 1u);
  noxa->signal(SIGTERM);
  EXPECT_EQ(noxa->wait(), 0) << noxa->log();
}

// A stop during the first registration's spread (up to 30 s, longer than
// the shutdown bound) ends the program at once and cleanly.
TEST_F(AgentRuns, ASigtermDuringTheFirstRegistrationEndsWellWithinTheBound) {
  registration->script("POST", "/api/v1/registration", {{503, {}, "{}"}});
  auto noxa = start();
  ASSERT_TRUE(eventually([&] { return portAccepts(gatewayPort) && portAccepts(updaterPort); })) << noxa->log();
  ASSERT_TRUE(eventually([&] {
    return noxa->log().find("Попытка инициализации платформенного клиента") != std::string::npos;
  })) << noxa->log();
  noxa->signal(SIGTERM);
  EXPECT_EQ(noxa->wait(), 0) << noxa->log();
  const std::string log = noxa->log();
  EXPECT_EQ(log.find("Тайм-аут завершения!"), std::string::npos) << log;
  EXPECT_NE(log.find("Все потоки завершились"), std::string::npos) << log;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A business application on the gateway: its registration request goes
// to the platform and the platform's answer comes back to the waiting call.
std::string registerBusinessApp(int gatewayPort, FakePlatform& platform) {
  auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(gatewayPort), grpc::InsecureChannelCredentials());
  auto sessions = software_agent::SessionService::NewStub(channel);
  auto authorization = software_agent::AuthorizationService::NewStub(channel);
  grpc::ClientContext connectContext;
  software_agent::SoftwareInfo info;
  info.set_software_uid("kassa-e2e");
  info.set_software_version("1.0");
  info.set_software_vendor("vendor");
  software_agent::SessionInfo session;
  const auto connected = sessions->Connect(&connectContext, info, &session);
  EXPECT_TRUE(connected.ok()) << connected.error_message();

  const size_t alreadyAsked = platform.on("zor.management", "register_app").size();
  std::atomic<bool> answered{false};
  std::thread answering([&] {
    // The platform answers each new request once, as it would.
    size_t handled = alreadyAsked;
    eventually([&] {
      const auto asks = platform.on("zor.management", "register_app");
      for (; handled < asks.size(); ++handled) {
        auto parsed = Plix10::Services::parseJsonStrict(asks[handled].payload);
        if (!parsed) continue;
        for (const auto& app : (*parsed)["params"]["applications"]) {
          const std::string temporary = app["temporary_id"].asString();
          platform.send("zor.management", "register_app",
                        R"({"result":[{"temporary_id":")" + temporary + R"(","id":"ID-)" + temporary + R"("}]})");
        }
      }
      return answered.load();
    });
  });
  grpc::ClientContext registerContext;
  Server::Software::setSessionID(registerContext, session.id());
  registerContext.set_deadline(std::chrono::system_clock::now() + kGenerous);
  software_agent::RegistrationRequest request;
  software_agent::RegistrationResponse response;
  const auto registered = authorization->Register(&registerContext, request, &response);
  answered = true;
  answering.join();
  EXPECT_TRUE(registered.ok()) << registered.error_message();
  return response.software_instance_id();
}

// The real update service beside the agent, under the same account, and a
// business application on the gateway; the agent reaches the broker over
// TLS. The update service gets the agent's information, keeps one ping
// stream open while it polls an update server that lists nothing, and asks
// the list with the platform token the agent holds.
TEST_F(AgentRuns, TheUpdateServiceAndABusinessApplicationTalkThroughTheAgent) {
  const char* updater = std::getenv("NOXU_PROGRAM");
  if (!updater) GTEST_SKIP() << "needs the built update service";
  seedIdentity(root);
  auto noxa = start(false, true);
  ASSERT_TRUE(eventually([&] { return portAccepts(updaterPort) && portAccepts(gatewayPort); })) << noxa->log();

  // The gateway waits a few seconds for the platform's answer: the agent
  // must be online, and done with its own application's registration,
  // whose answer holds the handler for the statistics' acknowledgement.
  FakePlatform seededPlatform(broker->plainUrl(), Agent::Testing::kSeededAuid, quiet);
  ASSERT_TRUE(eventually([&] { return !seededPlatform.on("zor.management", "register_app").empty(); })) << noxa->log();
  const auto ownAsk = Plix10::Services::parseJsonStrict(seededPlatform.on("zor.management", "register_app")[0].payload);
  ASSERT_TRUE(ownAsk.ok());
  const std::string ownTemporary = (*ownAsk)["params"]["applications"][0]["temporary_id"].asString();
  ASSERT_TRUE(seededPlatform.sendUntil("zor.management", "register_app",
                                       R"({"result":[{"temporary_id":")" + ownTemporary + R"(","id":"AGENT-APP"}]})",
                                       [&] { return !seededPlatform.on("zor.management", "verify_app").empty(); }))
      << noxa->log();
  const std::string instance = registerBusinessApp(gatewayPort, seededPlatform);
  // The call returns the instance's own id; the platform was asked for its
  // temporary form and its answer became the application's cloud id.
  ASSERT_FALSE(instance.empty()) << noxa->log();
  bool asked = false;
  for (const auto& request : seededPlatform.on("zor.management", "register_app"))
    asked = asked || request.payload.find(R"("temporary_id":"temp_)" + instance + '"') != std::string::npos;
  EXPECT_TRUE(asked) << instance;
  EXPECT_NE(noxa->log().find("Идентификатор приложения в облаке: ID-temp_" + instance), std::string::npos)
      << noxa->log();

  const auto updaterRoot = root / "updater";
  std::filesystem::create_directories(updaterRoot);
  Noxu::Testing::UpdateServer updates(updaterRoot);
  CannedAnswer empty;
  empty.body = R"({"data":[]})";
  updates.list({empty});
  ChildProgram noxu(updater, updaterRoot);
  noxu.set("ProgramFiles", (updaterRoot / "Program Files").string());
  noxu.set("NOXU_OTA_URL", updates.baseUrl());
  noxu.set("NOXU_AGENT_PORT", std::to_string(updaterPort));
  noxu.set("NOXU_OTA_POLLING_INTERVAL", "200ms");
  noxu.set("SSL_CERT_FILE", std::getenv("SSL_CERT_FILE"));
  ASSERT_TRUE(noxu.start());

  const auto updaterLog = [&] { return readFileText(updaterRoot / "ProgramData/NOX/Updater/log/nox-updater.log"); };
  ASSERT_TRUE(eventually([&] { return occurrences(noxa->log(), "Ping stream started") >= 1; })) << updaterLog();
  const size_t listedBefore = updates.requestsTo(Noxu::Testing::kApplicationsPath).size();
  ASSERT_TRUE(eventually([&] {
    return updates.requestsTo(Noxu::Testing::kApplicationsPath).size() >= listedBefore + 3;
  })) << updaterLog();
  const auto lists = updates.requestsTo(Noxu::Testing::kApplicationsPath);
  for (const auto& request : lists)
    EXPECT_EQ(request.header("Authorization"), "Bearer " + Agent::Testing::kSeededToken);
  const std::string agentLog = noxa->log();
  EXPECT_NE(agentLog.find("Отправка информации об Агенте NOX"), std::string::npos) << agentLog;
  // One stream for the whole run: it was never dropped and opened anew.
  EXPECT_EQ(occurrences(agentLog, "Ping stream started"), 1u) << agentLog;

  noxu.signal(SIGTERM);
  EXPECT_EQ(noxu.wait(), 0) << readFileText(updaterRoot / "stderr");
  noxa->signal(SIGTERM);
  EXPECT_EQ(noxa->wait(), 0) << noxa->log();
}

}  // namespace
}  // namespace Nox::EndToEnd
