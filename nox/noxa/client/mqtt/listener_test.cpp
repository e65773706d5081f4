/*
 * Drives the listener from outside: a test platform sends commands over MQTT, and the tests read
 * back the status answers, the bus publications, the store, the configuration file and the log.
 * Messages cross several threads, so a test first waits for an expected count or log line and then
 * compares contents. Before checking that something did not happen, the tests let the bus finish
 * its deliveries. The last test needs no session and checks how a topic is split into agent,
 * service and operation.
 */
#include <fstream>
#include <sstream>

#include <json/writer.h>

#include "nox/noxa/client/mqtt/listener_test_peers.h"
#include "nox/noxa/client/mqtt/topic_components.h"
#include "services/platform/base64.h"
#include "services/platform/json_reader.h"

namespace Nox::Mqtt {
namespace {

using namespace Testing;
using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

// A payload that does not parse comes back in angle brackets, so a failed comparison shows the
// text that arrived.
std::string statusOf(const Received& received) {
  auto parsed = Plix10::Services::parseJsonStrict(received.payload);
  return parsed ? (*parsed)["status"].asString() : "<" + received.payload + ">";
}

// One entry per message in arrival order, status and QoS together: a status "done" received at QoS
// 1 gives "done/1".
std::vector<std::string> statuses(const std::vector<Received>& received) {
  std::vector<std::string> out;
  for (const auto& r : received) out.push_back(statusOf(r) + "/" + std::to_string(r.qos));
  return out;
}

// A file that cannot be opened reads as empty text.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The agent's application "A1" is verified, so a window only sends the
// start report and the connection notice besides what a test does.
class ListenerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored before the window starts, so that its registration step finds A1 already verified.
    agent.storeParam("verified", true);
    agent.makeListener();
    agent.startWindow();
  }
  AgentSide agent{"listener_commands", "A1"};
};

TEST_F(ListenerCommandsTest, ConfigExportAndTemplateExportAnswerAcceptedExecutingDoneAtQos1) {
  agent.platform->send("zor.config", "config_export", R"({"type":"config","task":"t-1","appuid":"A1"})");
  // The count is a running total for the topic since the start of the test, which is why the
  // repeated export further down waits for six.
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "config_export", 3));
  auto exported = agent.platform->on("zor.config", "config_export");
  EXPECT_EQ(statuses(exported), (std::vector<std::string>{"accepted/1", "executing/1", "done/1"}));
  // Compared as exact text: this pins the field order and shows that an accepted status carries no
  // result.
  EXPECT_EQ(exported[0].payload, R"({"type":"status_update","task":"t-1","status":"accepted"})");
  auto done = Plix10::Services::parseJsonStrict(exported[2].payload);
  ASSERT_TRUE(done.ok());
  EXPECT_EQ((*done)["task"].asString(), "t-1");
  // The configuration is embedded as a JSON object, not as a string holding JSON.
  EXPECT_TRUE((*done)["result"].isObject()) << exported[2].payload;

  agent.platform->send("zor.config", "config_template_export", R"({"type":"template","task":"t-2","appuid":"A1"})");
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "config_template_export", 3));
  EXPECT_EQ(statuses(agent.platform->on("zor.config", "config_template_export")),
            (std::vector<std::string>{"accepted/1", "executing/1", "done/1"}));

  // The same command twice is handled twice: no duplicate guard on commands.
  agent.platform->send("zor.config", "config_export", R"({"type":"config","task":"t-1","appuid":"A1"})");
  // Three statuses from the first export and three from this one.
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "config_export", 6));
  auto tasks = agent.publishedOn(Topics::kTaskWrite);
  // One task record per command: two exports and one template. An export has type 1 and a template
  // type 2, and Data keeps the command's payload unchanged.
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(tasks[0].TaskType, 1);
  EXPECT_EQ(tasks[1].TaskType, 2);
  EXPECT_EQ(tasks[2].Data, R"({"type":"config","task":"t-1","appuid":"A1"})");
}

TEST_F(ListenerCommandsTest, ConfigImportForTheAgentChangesTheFileAndForOthersGoesToTheirApplication) {
  // Starts from the current configuration, so the port is the one value the import changes.
  auto exported = agent.cnf->AsByteArray();
  ASSERT_TRUE(exported.ok());
  auto settings = Plix10::Services::parseJsonStrict(*exported);
  ASSERT_TRUE(settings.ok());
  (*settings)["settings"]["noxa_port"]["value"] = 6123;
  Json::StreamWriterBuilder builder;
  // Without indentation the writer puts the document on one line.
  builder["indentation"] = "";
  agent.platform->send(
      "zor.config", "config_import",
      R"({"type":"config","task":"t-3","appuid":"A1","params":)" + Json::writeString(builder, *settings) + "}");
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "config_import", 3));
  EXPECT_EQ(statuses(agent.platform->on("zor.config", "config_import")),
            (std::vector<std::string>{"accepted/1", "executing/1", "done/1"}));
  // The new port must show both in the settings held in memory and in the file on disk.
  EXPECT_EQ(agent.cnf->GetSettings().NOXAPort, 6123);
  EXPECT_NE(readFile(agent.folder / "config.yml").find("6123"), std::string::npos)
      << readFile(agent.folder / "config.yml");

  // Neither id is the agent's own A1, so both imports go out for an application; an empty id is
  // passed on as it is.
  for (const char* appUid : {"B2", ""}) {
    agent.platform->send("zor.config", "config_import",
                         std::string(R"({"task":"t-4","appuid":")") + appUid + R"(","params":{"x":1}})");
  }
  ASSERT_TRUE(eventually([&] { return agent.publishedOn(Topics::kCloudAppConfigWrite).size() == 2; }));
  auto forApps = agent.publishedOn(Topics::kCloudAppConfigWrite);
  EXPECT_EQ(forApps[0].AppID, "B2");
  EXPECT_EQ(forApps[0].Config, R"({"x":1})");
  EXPECT_EQ(forApps[0].TaskID, "t-4");
  EXPECT_EQ(forApps[0].AUID, kAuid);
  EXPECT_EQ(forApps[1].AppID, "");
  // The one agent write comes from the import for A1 above; the two imports for others added none.
  EXPECT_EQ(agent.publishedOn(Topics::kCloudAgentConfigWrite).size(), 1u);
}

// An import of exactly `size` bytes for the application B2.
std::string importOfSize(const std::string& task, size_t size) {
  // Fills the value of "x" until the text has the wanted length. With the task "t-over" the fixed
  // parts take 62 and 3 bytes, so a size of 100 leaves 35 letters. The size must not be below the
  // fixed parts, because the unsigned subtraction would wrap around.
  const std::string head = R"({"type":"config","task":")" + task + R"(","appuid":"B2","params":{"x":")";
  const std::string tail = R"("}})";
  return head + std::string(size - head.size() - tail.size(), 'A') + tail;
}

TEST_F(ListenerCommandsTest, AMessageLargerThanAnApplicationCanTakeIsDroppedBeforeItIsReadOrStored) {
  // Tests both sides of the bound: limit + 1 bytes are refused, exactly limit bytes pass.
  const size_t limit = Client::kMaxIncomingPayload;
  agent.platform->send("zor.config", "config_import", importOfSize("t-over", limit + 1));
  agent.platform->send("zor.config", "config_import", importOfSize("t-limit", limit));
  // Delivered in order: once the second is handled, the first was too.
  ASSERT_TRUE(eventually([&] { return agent.publishedOn(Topics::kCloudAppConfigWrite).size() == 1; }));
  // Lets the remaining deliveries finish, so that a late record for "t-over" would be seen by the
  // checks below.
  ASSERT_TRUE(agent.bus->waitForDeliveries(kGenerous));
  EXPECT_EQ(agent.publishedOn(Topics::kCloudAppConfigWrite)[0].TaskID, "t-limit");
  auto tasks = agent.publishedOn(Topics::kTaskWrite);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].ID, "t-limit");
  EXPECT_TRUE(agent.st->Get({App::kTasksBucket, "t-limit"}, false).ok());
  EXPECT_FALSE(agent.st->Get({App::kTasksBucket, "t-over"}, false).ok());
  EXPECT_TRUE(agent.waitForLog("Сообщение из топика ****/config_import отклонено: " + std::to_string(limit + 1) +
                               " байт, допустимо не больше " + std::to_string(limit)));
  // The refusal comes before decoding, so the oversized message leaves no decoding error.
  EXPECT_EQ(agent.count("Ошибка десериализации"), 0u);
}

// Before its registration the agent has no application id: an import that
// names none must still not be taken for the agent's own.
TEST(ListenerUnregisteredTest, AnImportWithoutAnApplicationGoesToTheGatewayNotTheAgent) {
  // The empty second argument leaves the agent without an application id, which equals the missing
  // id of the import; a plain comparison of the two would match.
  AgentSide agent{"listener_import_unregistered", ""};
  agent.makeListener();
  agent.startWindow();
  // Taken before the import, to show at the end that the file did not change by a single byte.
  const auto before = readFile(agent.folder / "config.yml");
  agent.platform->send("zor.config", "config_import", R"({"task":"t-1","params":{"log_level":{"value":"error"}}})");
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "config_import", 1));
  ASSERT_TRUE(eventually([&] { return agent.publishedOn(Topics::kCloudAppConfigWrite).size() == 1; }));
  ASSERT_TRUE(agent.bus->waitForDeliveries(kGenerous));
  EXPECT_TRUE(agent.publishedOn(Topics::kCloudAgentConfigWrite).empty());
  // The import is acknowledged, but the agent does not apply it, so neither executing nor done
  // follows.
  EXPECT_EQ(statuses(agent.platform->on("zor.config", "config_import")), (std::vector<std::string>{"accepted/1"}));
  EXPECT_EQ(readFile(agent.folder / "config.yml"), before);
}

TEST_F(ListenerCommandsTest, APushIsAcceptedAndKeptInTheUpdatesBucket) {
  const std::string push =
      R"({"params":{"appuid":"B2","name":"Касса","update_package":{"version":"2.0","is_full":true,"meta":{}},)"
      R"("operation_id":"op-9"},"external_id":"e-1"})";
  agent.platform->send("zor.update", "v1/push_update", push);
  // The command comes in on "v1/push_update" and is answered on "push_update": the answer takes
  // only the last part of the topic as its operation.
  ASSERT_TRUE(agent.platform->waitFor("zor.update", "push_update", 3));
  auto received = agent.platform->on("zor.update", "push_update");
  EXPECT_EQ(statuses(received), (std::vector<std::string>{"accepted/1", "executing/1", "done/1"}));
  // The push has no task field; its operation_id serves as the task of the statuses and as the key
  // in the store.
  EXPECT_EQ(received[0].payload, R"({"type":"status_update","task":"op-9","status":"accepted"})");
  // Kept as the store keeps bytes: a JSON text of their base64 form.
  auto stored = agent.st->Get({App::kUpdatesBucket, "op-9"}, true);
  ASSERT_TRUE(stored.ok()) << errorText(stored.error());
  EXPECT_EQ(*stored, "\"" + Plix10::Services::base64Encode(push) + "\"");
}

TEST_F(ListenerCommandsTest, UnreadableCommandsAndAnswersAreOnlyLogged) {
  struct Case {
    const char* service;
    const char* operation;
    const char* payload;
    const char* logged;
  };
  // The logged texts are fragments that several cases share, so the loop looks for one more line
  // than before instead of for the first one.
  const Case kCases[] = {
      {"zor.config", "config_export", "not json", "Ошибка десериализации: "},
      {"zor.config", "config_import", R"({"task":7})", "Ошибка десериализации: "},
      {"zor.config", "config_template_export", "[", "Ошибка десериализации для "},
      {"zor.update", "v1/push_update", R"({"params":null})", "Неверные данные обновления от сервера"},
      {"zor.update", "v1/push_update", R"({"params":"x"})", "Ошибка десериализации для "},
  };
  for (const auto& c : kCases) {
    // Counted before sending; otherwise the new line could already be included and the wait would
    // run out.
    const auto before = agent.count(c.logged);
    agent.platform->send(c.service, c.operation, c.payload);
    EXPECT_TRUE(agent.waitForLog(c.logged, before + 1)) << c.payload;
  }
  // A configuration answer that is not JSON cannot go into a status.
  Bus::Config broken;
  broken.TaskID = "t-9";
  broken.Config = "{not json";
  agent.bus->Publish(Topics::kAgentCloudConfigResponse, broken);
  EXPECT_TRUE(agent.waitForLog("Ошибка сериализации данных"));

  // The checks below expect nothing to have happened, which means something only once the bus has
  // finished its deliveries.
  ASSERT_TRUE(agent.bus->waitForDeliveries(kGenerous));
  EXPECT_TRUE(agent.publishedOn(Topics::kTaskWrite).empty());
  EXPECT_TRUE(agent.publishedOn(Topics::kUpdateWrite).empty());
  EXPECT_TRUE(agent.platform->on("zor.config", "config_export").empty());
  EXPECT_TRUE(agent.platform->on("zor.update", "push_update").empty());
  auto keys = agent.st->GetKeys(App::kUpdatesBucket);
  // A failed key listing counts as an empty bucket here: either way no update was stored.
  EXPECT_TRUE(!keys.ok() || keys->empty());
}

TEST_F(ListenerCommandsTest, StopDropsTheCommandTopicsAndACredentialsUpdateByAnyoneRestoresThem) {
  agent.listener->Stop();
  // Eight is the size of the table that buildHandlers() makes; a new command topic changes this
  // number and the one awaited after the restore.
  EXPECT_TRUE(agent.waitForLog("Успешно отписались от 8 топиков"));
  // Sent while the topic is not subscribed, so it must go unanswered. The check below that the
  // first answer belongs to t-6 proves it.
  agent.platform->send("zor.config", "config_export", R"({"task":"t-5"})");

  // A credentials update made elsewhere (the statistics sender) brings the
  // window's table back on the new connection object.
  {
    // The identity changes first, so that the token the listener reads matches the one the client
    // is given. The lock is needed because the listener's threads may read it at the same time.
    std::lock_guard lock(agent.identity.mutex);
    agent.identity.token = "renewed-token";
  }
  ASSERT_EQ(agent.client->UpdateCredentials("renewed-token"), nullptr);
  // One line per topic; waiting for the eighth ensures that the export topic is back before t-6 is
  // sent.
  ASSERT_TRUE(agent.waitForLog("Восстановлена подписка на топик", 8));
  agent.platform->send("zor.config", "config_export", R"({"task":"t-6"})");
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "config_export", 1));
  EXPECT_NE(agent.platform->on("zor.config", "config_export")[0].payload.find("t-6"), std::string::npos);

  // With the session down Stop only logs.
  agent.client->Disconnect();
  agent.listener->Stop();
  EXPECT_TRUE(agent.waitForLog("Клиент уже отключен, пропускаем отписку от топиков"));
}

TEST(ExtractComponentsTest, SplitsCommandTopicsAndRefusesMalformedOnes) {
  struct Case {
    const char* topic;
    const char* want;  // "auid service operation" or the error
  };
  // The operation is the last part of the path, so "v1/" is dropped. In "agent:A1agent:B2" the
  // first id wins. An empty id counts as a missing prefix. A topic of two parts fails as a bad
  // format even though it has both prefixes, so the number of parts is judged first.
  const Case kCases[] = {
      {"external/agent:A1/svc:zor.update/v1/push_update", "A1 zor.update push_update"},
      {"external/agent:A1/svc:zor.config/config_export", "A1 zor.config config_export"},
      {"external/agent:A1agent:B2/svc:x/op", "A1 x op"},
      {"external/agent:/svc:zor.config/config_export", "agent prefix not found"},
      {"external/svc:zor.config/config_export", "agent prefix not found"},
      {"external/agent:A1/config_export", "service prefix not found"},
      {"external/agent:A1/svc:/config_export", "service prefix not found"},
      {"agent:A1/svc:x", "invalid input format"},
      {"", "invalid input format"},
  };
  for (const auto& c : kCases) {
    auto parts = extractComponents(c.topic);
    // Success and error are reduced to one string, so a single comparison covers both kinds of
    // case.
    const std::string got =
        parts ? parts->auid + " " + parts->service + " " + parts->operation : errorText(parts.error());
    EXPECT_EQ(got, c.want) << c.topic;
  }
}

}  // namespace
}  // namespace Nox::Mqtt
