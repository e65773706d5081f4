/*
 * Plays both neighbours of the agent's MQTT listener: the gateway on the internal bus and the
 * platform on the broker side. A test puts a business application's request or notice on the bus,
 * waits until it shows up as platform traffic, checks its QoS and JSON, then sends an answer back
 * and checks what returns over the bus or lands in the log. Registration and verification calls
 * block until answered, so they run on a second thread while the test thread acts as the platform.
 * The platform's record of messages grows through a test, so later waits count earlier messages
 * too.
 */
#include <future>

#include "nox/noxa/client/mqtt/listener_test_peers.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "nox/noxa/softstats/software.h"
#include "services/platform/json_reader.h"

namespace Nox::Mqtt {
namespace {

using namespace Testing;
using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

// Topics and value are copied into the task, but the agent is held by reference and must outlive
// the future. A future from std::async waits in its destructor, so a test that leaves early on a
// failed ASSERT still lets the call finish before the fixture goes away.
template <class Req, class Resp>
std::future<Plix10::Services::Result<Resp>> gatewayCall(AgentSide& agent, const Bus::Topic<Req>& request,
                                                        const Bus::Topic<Resp>& answer, Req value) {
  return std::async(std::launch::async, [&agent, request, answer, value] {
    return agent.bus->CallWithResponse(
        request, answer, std::function<Req(const std::string&)>([&](const std::string&) { return value; }), kGenerous);
  });
}

// The agent's own application is not known yet, so a window starts nothing
// of its own and the tests see only the gateway's traffic.
class BusinessAppsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent.makeListener();
    agent.startWindow();
  }
  AgentSide agent{"listener_apps", ""};
};

TEST_F(BusinessAppsTest, TheGatewaysRegistrationReachesThePlatformAndItsAnswerComesBack) {
  Bus::BusinessApp app;
  app.ID = "temp_g1";
  app.AppName = "Касса";
  app.Version = "1.0";
  auto call = gatewayCall(agent, Topics::kRegisterRequest, Topics::kRegisterResponse, app);
  // Must come before reading sent[0]: the call runs on another thread and may not have published
  // yet.
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "register_app", 1));
  auto sent = agent.platform->on("zor.management", "register_app");
  EXPECT_EQ(sent[0].qos, 2);
  // Compared as exact text, so key order counts too. The vendor was never set on the application;
  // the agent adds it.
  EXPECT_EQ(
      sent[0].payload,
      R"({"params":{"applications":[{"temporary_id":"temp_g1","name":"Касса","vendor":"Quen","version":"1.0"}]}})");
  agent.platform->send("zor.management", "register_app", R"({"result":[{"temporary_id":"temp_g1","id":"G1"}]})");
  auto answer = call.get();
  ASSERT_TRUE(answer.ok()) << errorText(answer.error());
  EXPECT_EQ(answer->ID, "temp_g1");
  EXPECT_EQ(answer->AppUID, "G1");

  // A refused registration comes back without an application id.
  auto refused = gatewayCall(agent, Topics::kRegisterRequest, Topics::kRegisterResponse, app);
  // The count is 2 because the first registration is still on record.
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "register_app", 2));
  // The answer carries both an id and an error; the error wins, so "G1" must not reach the
  // gateway, although the call itself succeeds.
  agent.platform->send("zor.management", "register_app",
                       R"({"result":[{"temporary_id":"temp_g1","id":"G1","error":"лицензия"}]})");
  auto refusal = refused.get();
  ASSERT_TRUE(refusal.ok());
  EXPECT_EQ(refusal->ID, "temp_g1");
  EXPECT_EQ(refusal->AppUID, "");
}

TEST_F(BusinessAppsTest, VerificationAnswersAlwaysEndTheGatewaysWait) {
  struct Case {
    const char* answer;
    Bus::BusinessApp want;
  };
  Bus::BusinessApp verified;
  verified.ID = "G1";
  verified.Verify = true;
  Bus::BusinessApp refused;
  refused.ID = "G1";
  // Only a result without an error verifies. A refusal still names the application but leaves
  // Verify unset, while an empty result, a general error and unreadable text each give a default
  // BusinessApp rather than a call that runs out of time.
  const Case kCases[] = {
      {R"({"result":[{"application":"G1"}]})", verified},
      {R"({"result":[{"application":"G1","error":"неверный секрет"}]})", refused},
      {R"({"result":[]})", {}},
      {R"({"error":"сбой"})", {}},
      {R"(not json)", {}},
  };
  size_t requests = 0;
  for (const auto& c : kCases) {
    Bus::BusinessApp app;
    app.AppUID = "G1";
    app.Secret = "s3cr3t-value";
    auto call = gatewayCall(agent, Topics::kVerifyRequest, Topics::kVerifyResponse, app);
    // The counter rises before each wait, so pass n waits for the nth request, 1 to 5, and not for
    // one already answered.
    ASSERT_TRUE(agent.platform->waitFor("zor.management", "verify_app", ++requests)) << c.answer;
    agent.platform->send("zor.management", "verify_app", c.answer);
    auto answer = call.get();
    ASSERT_TRUE(answer.ok()) << c.answer << ": " << errorText(answer.error());
    EXPECT_EQ(*answer, c.want) << c.answer;
  }
  auto sent = agent.platform->on("zor.management", "verify_app");
  EXPECT_EQ(sent[0].qos, 2);
  EXPECT_EQ(sent[0].payload, R"({"params":{"applications":[{"id":"G1","secret":"s3cr3t-value"}]}})");
  // The secret has to be in the payload checked above, yet the search for it here must find
  // nothing.
  EXPECT_EQ(agent.count("s3cr3t-value"), 0u);
}

TEST_F(BusinessAppsTest, ConnectionNoticesCarryTheOperatingSystemOfTheInventory) {
  // Expected values come from the machine running the test, so the comparisons below hold on any
  // system the inventory can read.
  SoftStats::Software inventory(*agent.log, std::chrono::seconds(1800));
  auto os = inventory.GetInstalledOperationSystem();
  ASSERT_TRUE(os.ok()) << errorText(os.error());

  Bus::BusinessApp app;
  app.AppUID = "G1";
  app.AppName = "Касса";
  app.Version = "1.0";
  agent.bus->Publish(Topics::kConnInitRequest, std::vector<Bus::BusinessApp>{app});
  agent.bus->Publish(Topics::kConnCloseRequest, std::vector<Bus::BusinessApp>{app});
  ASSERT_TRUE(agent.platform->waitFor("zor.update", "connection_init", 1));
  ASSERT_TRUE(agent.platform->waitFor("zor.update", "connection_stop", 1));
  // Collects the ids seen so far: the second notice must not reuse the first one's. 36 is the
  // length of a UUID in text form.
  std::string externalIds;
  for (const char* operation : {"connection_init", "connection_stop"}) {
    auto sent = agent.platform->on("zor.update", operation)[0];
    EXPECT_EQ(sent.qos, 2) << operation;
    auto notice = Plix10::Services::parseJsonStrict(sent.payload);
    ASSERT_TRUE(notice.ok()) << sent.payload;
    const auto& entry = (*notice)["params"]["applications"][0];
    EXPECT_EQ(entry["appuid"].asString(), "G1");
    EXPECT_EQ(entry["name"].asString(), "Касса");
    EXPECT_EQ(entry["vendor"].asString(), "Quen");
    EXPECT_EQ(entry["version"].asString(), "1.0");
    EXPECT_EQ(entry["os_family"].asString(), os->Type);
    EXPECT_EQ(entry["os_version"].asString(), os->Version);
    EXPECT_EQ(entry["os_build_number"].asString(), os->BuildNumber);
    EXPECT_EQ(entry["os_distro"].asString(), os->Name);
    EXPECT_EQ(entry["device_arch"].asString(), os->Architecture);
    EXPECT_EQ(entry["device_platform"].asString(), "desktop");
    // The key must be absent, not merely empty.
    EXPECT_FALSE(entry.isMember("device_model"));
    EXPECT_EQ((*notice)["params"]["agent"]["version"].asString(), "0.2.2.0");
    EXPECT_EQ((*notice)["params"]["device"]["timezone"].asString(), Helpers::GetLocalTimezone());
    const auto externalId = (*notice)["external_id"].asString();
    EXPECT_EQ(externalId.size(), 36u);
    EXPECT_EQ(externalIds.find(externalId), std::string::npos);
    externalIds += externalId;
  }
  // Without this, the os_family check would also pass with both sides empty.
  EXPECT_FALSE(os->Type.empty());

  // The shutdown's wait ends with any answer to connection_stop, even an unreadable one.
  agent.platform->send("zor.update", "connection_stop", "not json");
  ASSERT_TRUE(eventually([&] { return agent.publishedOn(Topics::kConnCloseResponse).size() == 1; }));
  EXPECT_TRUE(agent.publishedOn(Topics::kConnCloseResponse)[0]);
  EXPECT_TRUE(agent.waitForLog("Ошибка при парсинге ответа на уведомление"));
  agent.platform->send("zor.update", "connection_init",
                       R"({"result":[{"appuid":"G1"},{"appuid":"G2","error":"нет"}]})");
  // Waiting for the log line first shows the init answer has reached its handler; the count below
  // then stays at 1, because only a stop answer is announced on the bus.
  EXPECT_TRUE(agent.waitForLog("Ошибка в уведомлении для приложения"));
  EXPECT_EQ(agent.publishedOn(Topics::kConnCloseResponse).size(), 1u);
}

}  // namespace
}  // namespace Nox::Mqtt
