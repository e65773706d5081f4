#include "nox/noxa/client/mqtt/stats_sender.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "nox/noxa/bus/records.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/test_broker.h"
#include "nox/noxa/logger/writer.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

namespace Nox::Mqtt {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::FakeTime;
using Plix10::Services::Result;
using Testing::TestBroker;

constexpr auto kSenderDeadline = 20s;
const std::string kSenderAuid = "a1b2c3";
const std::string kAppUid = "app-42";
const std::string kSenderToken = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9.c2ln";

// Waits (real time, generous) until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
  auto until = std::chrono::steady_clock::now() + kSenderDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

class StatsSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    broker = std::make_unique<TestBroker>(Plix10::Services::Testing::freshTestFolder("stats_sender"));
    client = std::make_unique<Client>(broker->plainUrl(), kSenderAuid, kSenderToken, "sender1", log);
    ASSERT_EQ(client->Connect(Context()), nullptr);
    observer = std::make_unique<Client>(broker->plainUrl(), "observer", kSenderToken, "observer1", log);
    ASSERT_EQ(observer->Connect(Context()), nullptr);
    Token subscribed = observer->Subscribe("external/svc:nox.stats/agent:" + kSenderAuid + "/#", 0,
                                           [this](Client&, const Message& message) {
                                             std::lock_guard lock(mutex);
                                             received.push_back(message.topic);
                                           });
    ASSERT_TRUE(subscribed.WaitTimeout(kSenderDeadline));

    bus = Bus::NewEventBus(std::make_shared<Logging::Logger>(
        std::vector<Logging::Option>{Logging::withLogLevel(0), Logging::withDisablePrint()}));
    bus->SubscribeSync<Bus::InnerConfig>(Bus::Topics::kInnerConfigRequest, [this](const Bus::InnerConfig&) {
      Bus::InnerConfig answer;
      // Both above the 60 to 70 s of a failed publish's retry, so that a
      // success that took the retry's period shows.
      answer.Config.StaticTimeout = 100;
      answer.Config.DynamicTimeout = 200;
      bus->Publish(Bus::Topics::kInnerConfigResponse, answer);
    });
    bus->Subscribe<Bus::IDRequest>(Bus::Topics::kStatisticsAck, [this](const Bus::IDRequest& ack) {
      std::lock_guard lock(mutex);
      acks.push_back(ack.ID);
    });
  }

  std::unique_ptr<Sender> makeSender(StaticBuilder buildStatic = {}, std::string token = kSenderToken) {
    SenderIdentity identity{auid, [] { return kAppUid; }, [token] { return Result<std::string>(token); }};
    SenderOptions options;
    options.time = time;
    options.drawPeriod = drawPeriod;
    options.buildStatic =
        buildStatic ? std::move(buildStatic) : [this](const Context&, const std::string&, const std::string&) {
          ++staticBuilds;
          return Result<std::string>(std::string("{\"static\":1}"));
        };
    options.buildDynamic = [](const std::string&, const std::string&) {
      return Result<std::string>(std::string("{\"dynamic\":1}"));
    };
    return std::make_unique<Sender>(*client, std::move(identity), bus, log, std::move(options));
  }

  size_t count(const std::string& suffix) {
    std::lock_guard lock(mutex);
    return std::count_if(received.begin(), received.end(), [&](const std::string& topic) {
      return topic.size() >= suffix.size() && topic.compare(topic.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
  }
  size_t ackCount() {
    std::lock_guard lock(mutex);
    return acks.size();
  }
  bool logged(const std::string& text) const {
    const auto all = lines->lines();
    return std::any_of(all.begin(), all.end(), [&](const std::string& line) { return line.find(text) != line.npos; });
  }

  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  Logging::Logger log{{Logging::withLogLevel(0), Logging::withStandardError(lines)}};
  // The sender's identity and period draws; tests may change them before
  // makeSender.
  std::function<std::string()> auid = [] { return kSenderAuid; };
  PeriodDraw drawPeriod;
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  // What the peers record outlives them: a message still on its way when a
  // test ends is written into it.
  std::atomic<int> staticBuilds{0};
  std::mutex mutex;
  std::vector<std::string> received;
  std::vector<std::string> acks;
  std::unique_ptr<TestBroker> broker;
  std::unique_ptr<Client> client;
  std::unique_ptr<Client> observer;
  std::shared_ptr<Bus::EventBus> bus;
};

TEST_F(StatsSenderTest, TimedSendsPublishBothPartsThenWaitWithinTheConfiguredPeriods) {
  auto sender = makeSender();
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));
  auto first = time->sleeps().back();
  EXPECT_GE(first, 60s);
  EXPECT_LT(first, 86400s);

  // A day later both first sends are due.
  time->advance(86400s);
  ASSERT_TRUE(eventually([&] { return count("/static") == 1 && count("/dynamic") == 1; }));
  ASSERT_TRUE(time->waitForSleepers(1));
  // The next wait is the nearer of the two configured periods: the static
  // part's 100 s up to a day, the dynamic part's 200 s up to 1800 s.
  auto next = time->sleeps().back();
  EXPECT_GE(next, 100s);
  EXPECT_LT(next, 1800s);
  EXPECT_EQ(ackCount(), 0u);

  window.cancel();
  EXPECT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
}

TEST_F(StatsSenderTest, AtTheLargestDrawsTheFirstDynamicSendComesWithinHalfAnHourAndTheStaticOneWithinADay) {
  drawPeriod = [](std::chrono::nanoseconds lower, std::chrono::nanoseconds upper) {
    return std::max(lower, upper) - 1ns;
  };
  auto sender = makeSender();
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));

  time->advance(1800s);
  ASSERT_TRUE(eventually([&] { return count("/dynamic") == 1; }));
  EXPECT_EQ(count("/static"), 0u);
  ASSERT_TRUE(time->waitForSleepers(1));
  time->advance(86400s - 1800s);
  EXPECT_TRUE(eventually([&] { return count("/static") == 1 && count("/dynamic") == 2; }));

  window.cancel();
  EXPECT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
}

TEST_F(StatsSenderTest, TriggersWhileBusyMergeIntoOneSendAndEachOnDemandSendIsAcknowledged) {
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<bool> holding{true};
  auto sender = makeSender([&](const Context&, const std::string&, const std::string&) {
    if (holding.exchange(false)) std::lock_guard wait(gate);  // the first send stays busy until released
    ++staticBuilds;
    return Result<std::string>(std::string("{\"static\":1}"));
  });
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));

  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  ASSERT_TRUE(eventually([&] { return !holding.load(); }));
  // Two more requests while the first send is busy take the one slot.
  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  ASSERT_TRUE(bus->waitForDeliveries(kSenderDeadline));
  hold.unlock();

  ASSERT_TRUE(eventually([&] { return ackCount() == 2; }));
  ASSERT_TRUE(time->waitForSleepers(1));
  EXPECT_EQ(staticBuilds.load(), 2);
  ASSERT_TRUE(eventually([&] { return count("/static") == 2 && count("/dynamic") == 2; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(acks, (std::vector<std::string>{kAppUid, kAppUid}));
  }
  window.cancel();
  EXPECT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
}

TEST_F(StatsSenderTest, AFailedPartGivesNoAcknowledgementAndADownSessionAtATickEndsTheTask) {
  auto sender = makeSender([](const Context&, const std::string&, const std::string&) {
    return Result<std::string>(Plix10::Services::newError("no inventory"));
  });
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));

  // Session up: the on-demand send fails without an attempt, so the task ends
  // and nothing is acknowledged; the dynamic part is not sent either.
  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  ASSERT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
  EXPECT_EQ(ackCount(), 0u);

  // A new window's task ends at its first tick when the session is down.
  auto second = makeSender();
  second->Start(window = Context::withCancel(Context()));
  ASSERT_TRUE(time->waitForSleepers(1));
  client->Disconnect();
  time->advance(86400s);
  EXPECT_TRUE(eventually([&] { return second->runningTasks() == 0; }));
  EXPECT_EQ(count("/static") + count("/dynamic"), 0u);
}

TEST_F(StatsSenderTest, AnOnDemandSendWhoseStaticPublishFailsIsNotAcknowledgedThoughTheDynamicPartWent) {
  // The broker refuses the static part's topic: an identifier holding a
  // wildcard cannot be published to.
  std::atomic<int> identityReads{0};
  auid = [&] { return identityReads++ == 0 ? kSenderAuid + "+" : kSenderAuid; };
  auto sender = makeSender();
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));

  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  const std::string unacknowledged = "Подтверждение не отправлено: публикация статов завершилась с ошибками";
  ASSERT_TRUE(eventually([&] { return logged(unacknowledged) || ackCount() > 0; }));
  ASSERT_TRUE(bus->waitForDeliveries(kSenderDeadline));
  EXPECT_EQ(ackCount(), 0u);
  EXPECT_TRUE(logged(unacknowledged));
  EXPECT_TRUE(logged("Ошибка отправки в mqtt_sender static данных"));
  EXPECT_TRUE(eventually([&] { return count("/dynamic") == 1; }));
  EXPECT_EQ(count("/static"), 0u);
  // A publish was attempted: the task goes on.
  EXPECT_EQ(sender->runningTasks(), 1u);

  window.cancel();
  EXPECT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
}

TEST_F(StatsSenderTest, AnOnDemandSendWhileTheSessionIsDownKeepsTheTaskForTheNextRequest) {
  auto sender = makeSender();
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));

  client->Disconnect();
  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  const std::string unacknowledged = "Подтверждение не отправлено: публикация статов завершилась с ошибками";
  ASSERT_TRUE(eventually([&] { return logged(unacknowledged) || sender->runningTasks() == 0; }));
  EXPECT_TRUE(logged("MQTT отключен (сон/переподключение): static не отправлена"));
  EXPECT_TRUE(logged("MQTT отключен (сон/переподключение): dynamic не отправлена"));
  ASSERT_EQ(sender->runningTasks(), 1u);
  EXPECT_EQ(ackCount(), 0u);

  // Back in session, the same task serves the next request.
  ASSERT_EQ(client->Connect(Context()), nullptr);
  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  EXPECT_TRUE(eventually([&] { return ackCount() == 1; }));
  EXPECT_TRUE(eventually([&] { return count("/static") == 1 && count("/dynamic") == 1; }));

  window.cancel();
  EXPECT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
}

TEST_F(StatsSenderTest, ARenewedTokenReconnectsTheClientAndTellsItsListenersBeforeThePublish) {
  const std::string renewed = kSenderToken + "-renewed";
  std::atomic<int> notices{0};
  std::atomic<bool> passwordWasRenewed{false};
  client->OnCredentialsUpdated([&] {
    passwordWasRenewed = client->sessionOptions().password == renewed;
    ++notices;
  });
  auto sender = makeSender({}, renewed);
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));

  bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
  ASSERT_TRUE(eventually([&] { return ackCount() == 1; }));
  // One update for both parts: the second check finds the token in use.
  EXPECT_EQ(notices.load(), 1);
  EXPECT_TRUE(passwordWasRenewed.load());
  EXPECT_TRUE(eventually([&] { return count("/static") == 1 && count("/dynamic") == 1; }));

  window.cancel();
  EXPECT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
}

TEST_F(StatsSenderTest, APublishThatNeverCompletesCountsAsFailedAndIsRetriedByItsTimer) {
  // Larger than both loopback socket buffers together: with the broker
  // frozen the packet is never written out, so its completion never comes.
  const std::string payload(48 << 20, 'x');
  auto sender =
      makeSender([&](const Context&, const std::string&, const std::string&) { return Result<std::string>(payload); });
  Context window = Context::withCancel(Context());
  sender->Start(window);
  ASSERT_TRUE(time->waitForSleepers(1));
  const size_t sleepsBefore = time->sleeps().size();

  broker->freeze();
  time->advance(86400s);
  // Both parts fail after the client's publish limit and the task goes back
  // to its timers instead of waiting on for good. The limit is seconds of
  // real time, and a loaded, instrumented machine stretches the 48 MiB
  // copies around it, so the wait is long; a passing run ends it early.
  auto deadline = std::chrono::steady_clock::now() + 300s;
  while (time->sleeps().size() == sleepsBefore && sender->runningTasks() == 1 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  broker->thaw();
  ASSERT_GT(time->sleeps().size(), sleepsBefore)
      << "the statistics task is still waiting for a publish (tasks running: " << sender->runningTasks() << ")";
  const auto retry = time->sleeps().back();
  EXPECT_GE(retry, 60s);
  EXPECT_LE(retry, 70s);
  EXPECT_EQ(sender->runningTasks(), 1u);

  window.cancel();
  EXPECT_TRUE(eventually([&] { return sender->runningTasks() == 0; }));
}

// A fault inside the statistics task is reported and ends the agent, as
// in every task under the crash guard.
TEST(StatsSenderDeathTest, AFaultInTheTaskIsReportedAndEndsTheAgent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto file = Plix10::Services::Testing::freshTestFolder("stats_sender_fault") / "noxa.log";
  EXPECT_EXIT(
      {
        Logging::Logger log({Logging::withFile(file.string())});
        auto bus = Bus::NewEventBus(std::make_shared<Logging::Logger>(
            std::vector<Logging::Option>{Logging::withLogLevel(0), Logging::withDisablePrint()}));
        bus->SubscribeSync<Bus::InnerConfig>(Bus::Topics::kInnerConfigRequest, [&](const Bus::InnerConfig&) {
          bus->Publish(Bus::Topics::kInnerConfigResponse, Bus::InnerConfig{});
        });
        // The fault comes before the session is needed: nothing is connected.
        Client client("mqtt://127.0.0.1:" + std::to_string(Plix10::Services::Testing::closedPort()), kSenderAuid,
                      kSenderToken, "sender1", log);
        auto time = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
        SenderOptions options;
        options.time = time;
        options.reporter = std::make_shared<Plix10::Services::RecordingReporter>();
        options.buildStatic = [](const Context&, const std::string&, const std::string&) -> Result<std::string> {
          throw std::runtime_error("inventory fault");
        };
        Sender sender(
            client,
            {[] { return kSenderAuid; }, [] { return kAppUid; }, [] { return Result<std::string>(kSenderToken); }}, bus,
            log, options);
        sender.Start(Context::withCancel(Context()));
        if (!time->waitForSleepers(1)) return;
        bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
        // A task that survived its fault ends here, and the process with it.
        (void)eventually([&] { return sender.runningTasks() == 0; });
      },
      ::testing::ExitedWithCode(1), "Принудительное завершение сервиса");
  const auto written = Plix10::Services::Testing::readFileText(file);
  EXPECT_NE(written.find(R"({"level":"error","time":)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("msg":"inventory fault:)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"({"level":"fatal","time":)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("msg":"Принудительное завершение сервиса"})"), std::string::npos) << written;
}

}  // namespace
}  // namespace Nox::Mqtt
