/*
 * Checks the client in three settings: against a listener that takes the CONNECT packet and never
 * answers, without any connection, and against a TestBroker made for the test. Messages arrive on
 * another thread than the test's, so they are collected in an Inbox or under a mutex and then
 * waited for. Jitter is measured on a FakeTime, which records the sleeps.
 */
#include "nox/noxa/client/mqtt/mqtt_client.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <gtest/gtest.h>

#include "nox/noxa/client/mqtt/test_broker.h"
#include "nox/noxa/logger/writer.h"
#include "services/testkit/test_folder.h"

namespace Nox::Mqtt {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Testing::ConnectPacket;
using Testing::SilentListener;
using Testing::TestBroker;

// An upper bound and not a delay: a wait returns as soon as its condition holds, so the full time
// is spent only when a test is failing.
constexpr auto kGenerous = 20s;
const std::string kAuid = "a1b2c3";
const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9.c2ln";

// Messages received by a handler, waited for with a generous deadline.
class Inbox {
 public:
  MessageHandler handler() {
    return [this](Client&, const Message& message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
      changed_.notify_all();
    };
  }
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait as well, so messages that came before this
    // call count, and more than count messages also satisfy it.
    return changed_.wait_for(lock, kGenerous, [&] { return messages_.size() >= count; });
  }
  // Returns a copy, so the caller can read it while further deliveries append to the original.
  std::vector<Message> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
};

class MqttClientTest : public ::testing::Test {
 protected:
  // Client keeps a reference to its logger. As a fixture member this one outlives the clients made
  // in the test bodies.
  Logging::Logger log{{Logging::withLogLevel(0), Logging::withDisablePrint()}};
};

TEST_F(MqttClientTest, ConnectSendsTheAgentsIdentityAndGivesUpWhenTheBrokerNeverAnswers) {
  struct Case {
    bool verified;
    bool willExpected;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SilentListener silent;
    Client client(silent.url(), kAuid, kToken, "s3ss10n1", log, {WithVerified(c.verified)});
    Plix10::Services::Error result;
    // Connect() blocks until its 5 second wait runs out, so it gets a thread of its own while the
    // test receives the packet.
    std::thread connecting([&] { result = client.Connect(Context()); });
    ConnectPacket packet;
    ASSERT_TRUE(silent.waitForConnect(packet));
    // result is written by the other thread and may be read only after this join.
    connecting.join();

    EXPECT_EQ(errorText(result), "таймаут подключения к брокеру");
    EXPECT_FALSE(client.IsConnected()) << "an abandoned attempt is not retried";
    EXPECT_EQ(packet.protocolName, "MQTT");
    // Level 4 stands for MQTT 3.1.1.
    EXPECT_EQ(packet.protocolLevel, 4);
    EXPECT_FALSE(packet.cleanSession());
    EXPECT_EQ(packet.keepAlive, 30);
    EXPECT_EQ(packet.clientId, "agent:" + kAuid + ":s3ss10n1");
    EXPECT_EQ(packet.userName, "agent:" + kAuid);
    EXPECT_EQ(packet.password, kToken);
    EXPECT_EQ(packet.willFlag(), c.willExpected);
    if (c.willExpected) {
      EXPECT_EQ(packet.willTopic, "external/svc:zor.update/agent:" + kAuid + "/connection_break");
      EXPECT_EQ(packet.willPayload, "");
      EXPECT_EQ(packet.willQos(), 2);
      EXPECT_FALSE(packet.willRetain());
    }
  }
}

// Connect() is not called, so the client refuses by itself. Each way of waiting on the token has
// to report completion at once, even with a zero timeout.
TEST_F(MqttClientTest, UnsubscribeWhileDisconnectedGivesACompletedTokenWithItsError) {
  Client client("mqtt://127.0.0.1:1", kAuid, kToken, "s", log);
  Token token = client.Unsubscribe({"a/b", "c/d"});
  EXPECT_TRUE(token.WaitTimeout(0s));
  EXPECT_TRUE(token.Wait());
  EXPECT_EQ(token.Done().wait_for(0s), std::future_status::ready);
  EXPECT_EQ(errorText(token.Error()), "клиент не подключен");
}

// The context ends before Connect() is called, so its own error must come back with no sleep
// recorded and no connection attempted.
TEST_F(MqttClientTest, ConnectJitterWaitsOnTheTimeSourceAndStopsForAnEndedContext) {
  auto time = std::make_shared<FakeTime>();
  Client client("mqtt://127.0.0.1:1", kAuid, kToken, "s", log, {WithConnectJitter(10s), WithTimeSource(time)});
  Context ended = Context::withCancel(Context());
  ended.cancel();
  EXPECT_EQ(client.Connect(ended), ended.err());
  EXPECT_TRUE(time->sleeps().empty());
  EXPECT_FALSE(client.IsConnected());
}

class MqttBrokerTest : public MqttClientTest {
 protected:
  // The folder takes the name of the running test, which keeps the brokers of different tests
  // apart.
  void SetUp() override {
    broker = std::make_unique<TestBroker>(
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  std::unique_ptr<TestBroker> broker;
};

// Another program may take a port between its choice and the broker's bind:
// the broker then starts again on new ports instead of leaving this test's
// clients to whatever listens there.
TEST(TestBrokerTest, APortTakenBeforeTheBrokerBindsItIsChosenAgain) {
  SilentListener taken;
  // The port is what follows the last colon: a URL ending in ":4000" gives 4000. Searching from
  // the front would stop at the colon of the scheme.
  const int takenPort = std::stoi(taken.url().substr(taken.url().rfind(':') + 1));
  int choices = 0;
  TestBroker broker(Plix10::Services::Testing::freshTestFolder("broker-port-taken"),
                    [&] { return choices++ == 0 ? takenPort : Testing::freeLoopbackPort(); });
  EXPECT_NE(broker.plainUrl(), taken.url());
  EXPECT_NE(broker.log().find(" running"), std::string::npos) << broker.log();
}

TEST_F(MqttBrokerTest, BrokerSeesTheSessionOptionsAndAHandlerPublishingAtQos1GetsItsAcknowledgement) {
  Client client(broker->plainUrl(), kAuid, kToken, "sess0001", log);
  ASSERT_EQ(client.Connect(Context()), nullptr);
  EXPECT_TRUE(client.IsConnected());
  // In the broker's log c0 is a session that is not clean and k30 the keep-alive, matching the
  // defaults in SessionOptions.
  EXPECT_TRUE(broker->waitForLog("as agent:" + kAuid + ":sess0001 (p2, c0, k30, u'agent:" + kAuid + "')"))
      << broker->log();

  Inbox answers;
  ASSERT_TRUE(client.Subscribe("test/answer", 1, answers.handler()).WaitTimeout(kGenerous));
  std::mutex mutex;
  std::vector<std::string> publishResults;
  // Publishes at QoS 1 from inside a delivery, so the acknowledgement must be received while this
  // handler is still running. A handler that held up the receiving thread would get the timeout
  // error after 5 seconds instead of "<nil>".
  Token subscribed = client.Subscribe("test/request", 1, [&](Client& self, const Message& message) {
    const auto result = self.Publish("test/answer", 1, false, "re:" + message.payload);
    std::lock_guard lock(mutex);
    publishResults.push_back(errorText(result));
  });
  ASSERT_TRUE(subscribed.WaitTimeout(kGenerous));
  EXPECT_EQ(subscribed.Error(), nullptr);

  for (const char* payload : {"one", "two", "three"})
    ASSERT_EQ(client.Publish("test/request", 1, false, payload), nullptr);
  ASSERT_TRUE(answers.waitFor(3));
  const auto received = answers.messages();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].payload, "re:one");
  EXPECT_EQ(received[1].payload, "re:two");
  EXPECT_EQ(received[2].payload, "re:three");
  std::lock_guard lock(mutex);
  EXPECT_EQ(publishResults, (std::vector<std::string>{"<nil>", "<nil>", "<nil>"}));
}

TEST_F(MqttBrokerTest, TheWillSetLaterRidesOnTheNewConnectionAndIsPublishedWhenItBreaks) {
  Client observer(broker->plainUrl(), "observer", kToken, "o", log);
  ASSERT_EQ(observer.Connect(Context()), nullptr);
  Inbox wills;
  // The observer must be subscribed before the link is cut: the will is not retained, so a later
  // subscriber would miss it.
  ASSERT_TRUE(observer.Subscribe(connectionBreakTopic(kAuid), 2, wills.handler()).WaitTimeout(kGenerous));

  Client client(broker->plainUrl(), kAuid, kToken, "s1", log);
  ASSERT_EQ(client.Connect(Context()), nullptr);
  // Without WithVerified the first connection carries no will, so the one published below can only
  // come from the later call.
  EXPECT_FALSE(client.sessionOptions().willSet);

  int notices = 0;
  client.OnCredentialsUpdated([&] { ++notices; });
  // This changes the options alone. The credentials update that follows makes the connection that
  // takes the will to the broker.
  client.SetConnectionBreakWill(kAuid);
  ASSERT_EQ(client.UpdateCredentials("new.token.value"), nullptr);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(client.sessionOptions().password, "new.token.value");

  // A broker publishes the will when a connection ends without a DISCONNECT packet. An orderly
  // Disconnect() would make it discard the will.
  client.cutConnectionForTest();
  ASSERT_TRUE(wills.waitFor(1)) << broker->log();
  EXPECT_EQ(wills.messages()[0].topic, connectionBreakTopic(kAuid));
  EXPECT_EQ(wills.messages()[0].payload, "");
  // The library re-establishes the session by itself.
  EXPECT_TRUE(client.IsConnected());
  EXPECT_TRUE(broker->waitForLog("as agent:" + kAuid + ":s1 (p2, c0, k30"));
}

// The spread before a connection is drawn below its bound, never above it.
TEST_F(MqttBrokerTest, ConnectJitterWaitsBelowItsBoundBeforeTheConnection) {
  for (int run = 0; run < 3; ++run) {
    auto time = std::make_shared<FakeTime>();
    Client client(broker->plainUrl(), kAuid, kToken, "j" + std::to_string(run), log,
                  {WithConnectJitter(10s), WithTimeSource(time)});
    ASSERT_EQ(client.Connect(Context()), nullptr);
    const auto sleeps = time->sleeps();
    // One Connect() draws one delay. With the bound of 10 s a sleep of 0 s or 9.9 s passes and one
    // of 10 s fails.
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_GE(sleeps[0], 0s);
    EXPECT_LT(sleeps[0], 10s);
    client.Disconnect();
  }
}

// A broker that stops answering: the publish gives up after its wait with
// its own text; a session that breaks is logged as a warning.
TEST_F(MqttBrokerTest, AnUnacknowledgedPublishTimesOutAndALostSessionIsAWarning) {
  auto lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger captured{{Logging::withStandardError(lines), Logging::withLogLevel(0)}};
  Client client(broker->plainUrl(), kAuid, kToken, "lost1", captured);
  ASSERT_EQ(client.Connect(Context()), nullptr);

  // QoS 1 needs an acknowledgement, which a frozen broker cannot send, so Publish() runs into its
  // 5 second wait. The broker is thawed before the checks and is running again when the link is
  // cut.
  broker->freeze();
  const auto published = client.Publish("test/frozen", 1, false, "unanswered");
  broker->thaw();
  EXPECT_EQ(errorText(published), "таймаут публикации сообщения");

  client.cutConnectionForTest();
  // The client id is masked in the log, and the text stops at the colon, ahead of the reason for
  // the loss.
  const std::string text = R"("msg":"Связь с MQTT потеряна (clientID=******): )";
  const auto until = std::chrono::steady_clock::now() + kGenerous;
  bool found = false;
  // The warning may be logged some time after the cut, so the lines are polled. Text and level
  // must stand in the same line, or an unrelated warning could satisfy the test.
  while (!found && std::chrono::steady_clock::now() < until) {
    for (const auto& line : lines->lines())
      found = found || (line.find(text) != std::string::npos && line.find(R"("level":"warn")") != std::string::npos);
    if (!found) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(found) << ::testing::PrintToString(lines->lines());
}

TEST_F(MqttBrokerTest, TlsSessionTrustsTheBrokerThroughTheNamedRootFile) {
  const std::string caFile = broker->certificates().caCertificate.string();
  ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
  Client client(broker->tlsUrl(), kAuid, kToken, "tls1", log);
  // The variable belongs to the whole process. It is removed before the result is checked, so a
  // failed assertion does not leave it set for later tests.
  const auto connected = client.Connect(Context());
  ::unsetenv("SSL_CERT_FILE");
  ASSERT_EQ(connected, nullptr) << errorText(connected);

  Inbox inbox;
  ASSERT_TRUE(client.Subscribe("tls/echo", 1, inbox.handler()).WaitTimeout(kGenerous));
  ASSERT_EQ(client.Publish("tls/echo", 1, false, "over tls"), nullptr);
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.messages()[0].payload, "over tls");
  client.Disconnect();
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(MqttBrokerTest, TlsSessionRefusesABrokerTheRootsDoNotVouchFor) {
  // Without the test CA among the roots the handshake never completes.
  ::unsetenv("SSL_CERT_FILE");
  Client client(broker->tlsUrl(), kAuid, kToken, "tls2", log);
  // A refused certificate shows up as the connect timeout, with the same text as a broker that
  // never answers.
  EXPECT_EQ(errorText(client.Connect(Context())), "таймаут подключения к брокеру");
}

}  // namespace
}  // namespace Nox::Mqtt
