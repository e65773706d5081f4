#include <atomic>

#include "nox/noxa/client/mqtt/listener_test_peers.h"
#include "nox/noxa/client/mqtt/stats_sender.h"
#include "nox/noxa/helpers/agent_helpers.h"

namespace Nox::Mqtt {
namespace {

using namespace Testing;
using Plix10::Services::Context;
using Plix10::Services::Result;
namespace Topics = Bus::Topics;

Json::Value storedParam(AgentSide& agent, const std::string& key) {
  Bus::CallOptions<Bus::Param> options;
  options.accept = [key](const Bus::Param& answer) { return answer.Key == key; };
  auto answer = agent.bus->CallWithResponse(Topics::kParamRequest, Topics::kParamResponse,
                                            std::function<Bus::Param(const std::string&)>([&](const std::string&) {
                                              return Bus::Param{key, {}};
                                            }),
                                            kGenerous, options);
  return answer ? answer->Value : Json::Value("<no answer>");
}

// The agent's own application goes through registration, the statistics
// trigger (answered by the real statistics sender), verification, the
// reconnect with the will, and the start report once per verification.
TEST(AgentRegistrationTest, RegistersTriggersStatisticsVerifiesAndStartsOverAfterARefusal) {
  AgentSide agent("agent_registration", "temp_1");
  SenderIdentity senderIdentity{[] { return kAuid; }, [&] { return agent.identity.current(); },
                                [&] { return Result<std::string>(kToken); }};
  SenderOptions senderOptions;
  senderOptions.time =
      std::make_shared<Plix10::Services::FakeTime>(Plix10::Services::FakeTime::TimePoint(1798761600s), true);
  senderOptions.buildStatic = [](const Context&, const std::string&, const std::string&) {
    return Result<std::string>(std::string("{\"static\":1}"));
  };
  senderOptions.buildDynamic = [](const std::string&, const std::string&) {
    return Result<std::string>(std::string("{\"dynamic\":1}"));
  };
  Sender sender(*agent.client, senderIdentity, agent.bus, *agent.log, senderOptions);
  sender.Start(agent.window);
  agent.makeListener();
  agent.startWindow();

  // Registration of the temporary id, with retries until the platform answers.
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "register_app", 1));
  auto registration = agent.platform->on("zor.management", "register_app")[0];
  EXPECT_EQ(registration.qos, 2);
  EXPECT_EQ(
      registration.payload,
      R"({"params":{"applications":[{"temporary_id":"temp_1","name":"Велта Агент","vendor":"Quen","version":"0.2.2.0"}]}})");
  EXPECT_TRUE(agent.platform->on("zor.update", "connection_init").empty());
  agent.platform->send("zor.management", "register_app", R"({"result":[{"temporary_id":"temp_1","id":"A7"}]})");

  // Statistics first (both parts), then verification of the new id with the AUID as secret.
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "verify_app", 1));
  EXPECT_EQ(agent.identity.current(), "A7");
  EXPECT_EQ(storedParam(agent, "appuid"), Json::Value("A7"));
  EXPECT_EQ(agent.platform->on("nox.stats", "static").size(), 1u);
  EXPECT_EQ(agent.platform->on("nox.stats", "dynamic").size(), 1u);
  EXPECT_TRUE(agent.waitForLog("Подтверждение отправки статистики получено"));
  EXPECT_EQ(agent.platform->on("zor.management", "verify_app")[0].payload,
            R"({"params":{"applications":[{"id":"A7","secret":")" + kAuid + R"("}]}})");
  // The answer ended the registration's retry loop: one request only.
  EXPECT_EQ(agent.platform->on("zor.management", "register_app").size(), 1u);
  EXPECT_FALSE(agent.client->sessionOptions().willSet);

  agent.platform->send("zor.management", "verify_app", R"({"result":[{"application":"A7"}]})");
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "report", 1));
  EXPECT_EQ(storedParam(agent, "verified"), Json::Value(true));
  EXPECT_TRUE(agent.client->sessionOptions().willSet);
  EXPECT_EQ(agent.client->sessionOptions().willTopic, connectionBreakTopic(kAuid));
  auto report = agent.platform->on("zor.config", "report")[0];
  EXPECT_EQ(report.qos, 1);
  EXPECT_NE(
      report.payload.find(R"("application":{"appuid":"A7","name":"Велта Агент","vendor":"Quen","version":"0.2.2.0"})"),
      std::string::npos)
      << report.payload;

  // The reconnect restored the command topics.
  agent.platform->send("zor.config", "config_export", R"({"task":"t-1","appuid":"A7"})");
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "config_export", 1));

  // A new window of a verified agent sends its notice, but no second report.
  agent.listener->Start(agent.window);
  ASSERT_TRUE(agent.platform->waitFor("zor.update", "connection_init", 1));
  EXPECT_TRUE(agent.waitForLog("Стартовый отчет уже был отправлен"));
  EXPECT_EQ(agent.platform->on("zor.config", "report").size(), 1u);

  // A refusal: not verified, a pause of 300 s on the clock, then verification again.
  agent.platform->send("zor.management", "verify_app", R"({"result":[{"application":"A7","error":"отозвано"}]})");
  ASSERT_TRUE(agent.retryTime->waitForSleepers(1));
  EXPECT_EQ(agent.retryTime->sleeps().back(), 300s);
  EXPECT_EQ(storedParam(agent, "verified"), Json::Value(false));
  EXPECT_EQ(agent.platform->on("zor.management", "verify_app").size(), 1u);
  agent.retryTime->advance(300s);
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "verify_app", 2));
  agent.platform->send("zor.management", "verify_app", R"({"result":[{"application":"A7"}]})");
  ASSERT_TRUE(agent.platform->waitFor("zor.config", "report", 2));
  EXPECT_EQ(agent.platform->on("zor.management", "register_app").size(), 1u);
}

// Requests that wait for the platform are repeated on the back-off until
// the answer comes; a second request for the same application meanwhile is
// dropped, and one after the answer is served again.
TEST(AgentRegistrationTest, RetriedRequestsRepeatUntilAnsweredAndDropDuplicatesMeanwhile) {
  AgentSide agent("retried_requests", "");
  agent.makeListener();
  agent.startWindow();

  Bus::BusinessApp app;
  app.AppUID = "G5";
  app.Secret = "x";
  agent.bus->Publish(Topics::kVerifyRetryRequest, app);
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "verify_app", 1));
  ASSERT_TRUE(agent.retryTime->waitForSleepers(1));
  agent.bus->Publish(Topics::kVerifyRetryRequest, app);
  // The warning names the request and the key it is known by.
  EXPECT_TRUE(
      agent.waitForLog("Запрос app.cloud.verifyRetry.request для приложения "
                       "app.cloud.verifyRetry.request:G5 уже выполняется, пропускаем дублирующий запрос"));

  std::vector<std::chrono::nanoseconds> waits;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(agent.retryTime->waitForSleepers(1));
    waits.push_back(agent.retryTime->sleeps().back());
    agent.retryTime->advance(waits.back());
    ASSERT_TRUE(agent.platform->waitFor("zor.management", "verify_app", attempt + 2));
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::nanoseconds>{Helpers::RetryTimeout(0), Helpers::RetryTimeout(1),
                                                          Helpers::RetryTimeout(2)}));
  EXPECT_TRUE(agent.waitForLog("таймаут ожидания ответа в app.cloud.verifyRetry.request", 3));

  // An answer that names another application leaves the loop running.
  ASSERT_TRUE(agent.retryTime->waitForSleepers(1));
  agent.platform->send("zor.management", "verify_app", R"({"result":[{"application":"G6"}]})");
  ASSERT_TRUE(eventually([&] { return agent.publishedOn(Topics::kVerifyResponse).size() == 1; }));
  agent.platform->send("zor.management", "verify_app", R"({"result":[{"application":"G5"}]})");
  ASSERT_TRUE(eventually([&] { return agent.publishedOn(Topics::kVerifyResponse).size() == 2; }));
  EXPECT_TRUE(agent.publishedOn(Topics::kVerifyResponse)[1].Verify);

  // Served again once the first one has ended.
  agent.bus->Publish(Topics::kVerifyRetryRequest, app);
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "verify_app", 5));
  EXPECT_EQ(agent.count("уже выполняется, пропускаем дублирующий запрос"), 1u);

  // A registration answer without results hands nothing over: the loop goes on.
  Bus::BusinessApp registering;
  registering.ID = "temp_9";
  registering.AppName = "Касса";
  agent.bus->Publish(Topics::kRegisterRetryRequest, registering);
  ASSERT_TRUE(agent.platform->waitFor("zor.management", "register_app", 1));
  agent.platform->send("zor.management", "register_app", R"({"result":[]})");
  EXPECT_TRUE(agent.waitForLog("Регистрация приложения на сервере не вернула результат"));
  agent.platform->send("zor.management", "register_app", R"({"result":[{"temporary_id":"temp_9","id":"N9"}]})");
  ASSERT_TRUE(eventually([&] { return agent.publishedOn(Topics::kRegisterResponse).size() == 1; }));
  EXPECT_EQ(agent.publishedOn(Topics::kRegisterResponse)[0].AppUID, "N9");
}

// The manual clock, but a wait that an answer ends returns only after a
// pause: the answered loop is still leaving when the next request comes.
class SlowToLeave : public Plix10::Services::TimeSource {
 public:
  explicit SlowToLeave(std::shared_ptr<Plix10::Services::FakeTime> clock) : clock_(std::move(clock)) {}
  TimePoint now() const override { return clock_->now(); }
  bool sleep(std::chrono::nanoseconds duration, const Context& context) override {
    if (clock_->sleep(duration, context)) return true;
    std::this_thread::sleep_for(20ms);
    return false;
  }

 private:
  std::shared_ptr<Plix10::Services::FakeTime> clock_;
};

// A gateway that asks again the moment it has its answer is served each
// time: the answered loop may still be leaving, but its claim ended with the
// hand-over, so the new request is no duplicate of it.
TEST(AgentRegistrationTest, ARequestMadeRightAfterTheAnswerIsServed) {
  constexpr size_t kRounds = 20;
  // Outlive the agent, whose bus holds the handler that uses them.
  Bus::BusinessApp app;
  app.AppUID = "G7";
  app.Secret = "x";
  std::atomic<size_t> answered = 0;
  AgentSide agent("retried_again", "");
  ListenerOptions options;
  options.time = std::make_shared<SlowToLeave>(agent.retryTime);
  agent.listener = std::make_unique<Listener>(*agent.client, agent.identity.view(), agent.bus, *agent.log, options);
  agent.startWindow();

  // On the thread that hands the answer over, before the loop has woken.
  std::function<void(const Bus::BusinessApp&)> askAgain = [&](const Bus::BusinessApp&) {
    if (++answered < kRounds) agent.bus->Publish(Topics::kVerifyRetryRequest, app);
  };
  agent.bus->SubscribeSync(Topics::kVerifyResponse, askAgain);
  agent.bus->Publish(Topics::kVerifyRetryRequest, app);
  for (size_t round = 1; round <= kRounds; ++round) {
    ASSERT_TRUE(agent.platform->waitFor("zor.management", "verify_app", round)) << "round " << round;
    agent.platform->send("zor.management", "verify_app", R"({"result":[{"application":"G7"}]})");
    ASSERT_TRUE(eventually([&] { return answered == round; })) << "round " << round;
  }
  EXPECT_EQ(agent.count("уже выполняется, пропускаем дублирующий запрос"), 0u);
  EXPECT_EQ(agent.platform->on("zor.management", "verify_app").size(), kRounds);
}

}  // namespace
}  // namespace Nox::Mqtt
