#include "nox/noxa/client/platform_client.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/app/store_params.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/test_broker.h"
#include "nox/noxa/logger/writer.h"
#include "services/crash/crash_settings.h"
#include "services/platform/base64.h"
#include "services/platform/json_reader.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

namespace Nox::Cloud {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Plix10::Services::newError;
using Plix10::Services::Result;

constexpr auto kGenerous = 30s;
const std::string kAuid = "c0ffee";
const std::string kAppUid = "agent-app-7";

template <class Condition>
bool eventually(Condition condition) {
  auto until = std::chrono::steady_clock::now() + kGenerous;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A token valid until 2100; its signature is never checked.
std::string longLivedToken() {
  auto url = [](std::string text) {
    text = Plix10::Services::base64Encode(text);
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
  };
  return url(R"({"alg":"HS256"})") + "." + url(R"({"iat":1700000000,"exp":4102444800})") + ".c2ln";
}

// The registration server is never needed with a seeded identity; every call
// is counted so that a test can say so.
class NoRegistration : public Auth::IClient {
 public:
  Result<Auth::CredsNewResponse> GetNewCreds(const Context&, const Auth::CredsNewRequest&) override {
    ++calls;
    return newError("no registration server");
  }
  Result<Auth::TimeoutResponse> GetTimeout(const Context&, const std::string&) override {
    ++calls;
    return newError("no registration server");
  }
  Result<Auth::CredsUpdateResponse> GetUpdateCreds(const Context&, const Auth::CredsUpdateRequest&) override {
    ++calls;
    return newError("no registration server");
  }
  std::atomic<int> calls{0};
};

// Records the windows it is started for and how they end; with a fault
// text, its start then raises that fault.
class RecordingListener : public Mqtt::IQueueListener {
 public:
  void Start(const Context& window) override {
    std::lock_guard lock(mutex);
    windows.push_back(window);
    if (!fault.empty()) throw Plix10::Services::Fault(fault);
  }
  void Stop() override { ++stops; }
  size_t started() {
    std::lock_guard lock(mutex);
    return windows.size();
  }
  bool windowEnded(size_t index) {
    std::lock_guard lock(mutex);
    return windows.at(index).done();
  }
  std::mutex mutex;
  std::vector<Context> windows;
  std::atomic<int> stops{0};
  std::string fault;
};

// The process's crash reporter replaced by a recording one for a test.
struct RecordedCrashes {
  RecordedCrashes() { Plix10::Services::setProcessReporter(reporter); }
  ~RecordedCrashes() { Plix10::Services::setProcessReporter(std::make_shared<Plix10::Services::DisabledReporter>()); }
  std::shared_ptr<Plix10::Services::RecordingReporter> reporter =
      std::make_shared<Plix10::Services::RecordingReporter>();
};

// The agent's store on a real storage file, answering over the bus; an
// identity is seeded so that no registration is needed; the broker is real,
// the clock fake.
class PlatformClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Plix10::Services::Testing::freshTestFolder("platform_client");
    broker = std::make_unique<Mqtt::Testing::TestBroker>(folder / "broker");
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders, time), folder / "config.yml",
                            {folders, time, nullptr, folder / ".env"});
    auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"});
    ASSERT_TRUE(opened.ok()) << errorText(opened.error());
    st = *opened;
    st->SetSecretKey(cnf->GetSettings().Storage.Key);
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    log->SetLevel(0);
    bus = Bus::NewEventBus(log);
    app = std::make_shared<App::ServiceApp>(cnf, st, log, time);
    app->subscribe(bus);
    bus->Subscribe<Bus::IDRequest>(Bus::Topics::kStatisticsAck, [this](const Bus::IDRequest& ack) {
      std::lock_guard lock(mutex);
      acks.push_back(ack.ID);
    });
    seed("auid", Json::Value(kAuid));
    seed("token", Json::Value(longLivedToken()));
    seed("secret", Json::Value("s3cret"));
    seed("appuid", Json::Value(kAppUid));
    seed("next_timeout_update", Json::Value(Json::Int64(100000000)));
  }
  void TearDown() override {
    agent.cancel();
    platform.reset();
    if (bus) {
      EXPECT_TRUE(bus->waitForDeliveries(20s));
    }
    app.reset();
    bus.reset();
  }

  void seed(const std::string& key, Json::Value value) {
    bus->Publish(Bus::Topics::kParamWrite, Bus::Param{key, std::move(value)});
    ASSERT_TRUE(bus->waitForDeliveries(20s));
  }
  void startPlatform(const std::string& address, bool realListener = false) {
    PlatformClientOptions options;
    options.time = time;
    options.connectJitter = 0ns;
    options.registration = &registration;
    if (!realListener)
      options.makeListener = [this](const Context&, std::shared_ptr<Bus::EventBus>, Mqtt::Client&, Auth::TokenManager&,
                                    const Logging::Logger&) {
        return std::unique_ptr<Mqtt::IQueueListener>(std::make_unique<ListenerHandle>(listener));
      };
    options.sender.buildStatic = [](const Context&, const std::string&, const std::string&) {
      return Result<std::string>(std::string("{}"));
    };
    options.sender.buildDynamic = [](const std::string&, const std::string&) {
      return Result<std::string>(std::string("{}"));
    };
    platform = std::make_unique<PlatformClient>(agent, bus, waitGroup, "https://127.0.0.1:1", *log, options);
    platform->InitWithRetry(address);
  }
  // The broker's count of log lines holding both texts.
  size_t brokerLines(const std::string& what, const std::string& who) {
    std::istringstream text(broker->log());
    size_t count = 0;
    for (std::string line; std::getline(text, line);)
      count += line.find(what) != std::string::npos && line.find(who) != std::string::npos;
    return count;
  }
  // The broker's count of the agent's connections and disconnections.
  size_t brokerCount(const std::string& what) {
    const std::string text = broker->log();
    const std::string needle = what == "connect" ? "New client connected" : "Client agent:" + kAuid;
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (what == "connect" ? line.find("agent:" + kAuid) != std::string::npos
                            : line.find("disconnected") != std::string::npos)
        ++count;
    }
    return count;
  }
  // Waits until a wait of exactly this length was asked of the clock
  // the given number of times.
  bool waitedFor(std::chrono::nanoseconds length, size_t times) {
    return eventually([&] {
      auto sleeps = time->sleeps();
      return static_cast<size_t>(std::count(sleeps.begin(), sleeps.end(), length)) >= times;
    });
  }
  bool logged(const std::string& text, size_t times = 1) {
    auto all = lines->lines();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
             return line.find(text) != std::string::npos;
           })) >= times;
  }

  // The listener lives in the test; the platform client owns a handle.
  struct ListenerHandle : Mqtt::IQueueListener {
    explicit ListenerHandle(RecordingListener& target) : target(target) {}
    void Start(const Context& window) override { target.Start(window); }
    void Stop() override { target.Stop(); }
    RecordingListener& target;
  };

  std::filesystem::path folder;
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  std::unique_ptr<Mqtt::Testing::TestBroker> broker;
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Bus::EventBus> bus;
  std::shared_ptr<App::ServiceApp> app;
  NoRegistration registration;
  RecordingListener listener;
  App::WaitGroup waitGroup;
  Context agent = Context::withCancel(Context());
  std::unique_ptr<PlatformClient> platform;
  std::mutex mutex;
  std::vector<std::string> acks;
};

TEST_F(PlatformClientTest, WindowsOpenAndCloseWithTheStoredTimeOutsAndTheAgentsStopLeavesNoTask) {
  seed("next_connection", Json::Value(600.0));
  seed("connection_ttl", Json::Value(Json::Int64(60)));
  startPlatform(broker->plainUrl());

  // The first window opens at once with the identity from the store.
  ASSERT_TRUE(waitedFor(60s, 1));
  EXPECT_EQ(platform->nextConnection(), 600s);
  EXPECT_EQ(platform->connectionTTL(), 60s);
  EXPECT_TRUE(eventually([&] { return brokerCount("connect") == 1; }));
  ASSERT_TRUE(eventually([&] { return listener.started() == 1; }));
  EXPECT_FALSE(listener.windowEnded(0));

  // Its end: the listener's subscriptions dropped, the window's tasks told,
  // disconnected, and the pause before the next one.
  time->advance(60s);
  ASSERT_TRUE(waitedFor(600s, 1));
  EXPECT_TRUE(eventually([&] { return brokerCount("disconnect") == 1; }));
  EXPECT_EQ(listener.stops.load(), 1);
  EXPECT_TRUE(listener.windowEnded(0));
  EXPECT_TRUE(platform->nextConnectionWaiterRunning());

  // The pause ends and the next window opens under the same values.
  time->advance(600s);
  ASSERT_TRUE(waitedFor(60s, 2));
  EXPECT_TRUE(eventually([&] { return brokerCount("connect") == 2 && listener.started() == 2; }));

  // The agent's stop during a window ends every task of the link.
  time->advance(60s);
  ASSERT_TRUE(waitedFor(600s, 2));
  agent.cancel();
  EXPECT_TRUE(waitGroup.WaitFor(kGenerous));
  EXPECT_TRUE(eventually([&] { return logged("Остановка циклического режима работы (контекст завершён)", 2); }));
  EXPECT_EQ(registration.calls.load(), 0);
}

TEST_F(PlatformClientTest, WithoutWindowValuesTheConnectionStaysUpUntilTheTokenManagerHandsOutWindows) {
  seed("next_connection", Json::Value("600"));  // text: no window
  seed("connection_ttl", Json::Value(60.0));
  startPlatform(broker->plainUrl());
  ASSERT_TRUE(eventually([&] { return listener.started() == 1; }));
  EXPECT_EQ(platform->nextConnection(), 0s);
  EXPECT_FALSE(platform->disconnectWaiterRunning());

  // New values and the token manager's signal: the open connection closes
  // before the new window opens.
  seed("next_connection", Json::Value(Json::Int64(600)));
  platform->tokenManager().SetTimeoutChannel();
  ASSERT_TRUE(waitedFor(60s, 1));
  EXPECT_TRUE(eventually([&] { return brokerCount("disconnect") == 1 && brokerCount("connect") == 2; }));
  // The broker counts the connect before the client has started its
  // listener on it.
  EXPECT_TRUE(eventually([&] { return listener.started() == 2; }));
  EXPECT_EQ(listener.stops.load(), 1);
  EXPECT_TRUE(listener.windowEnded(0));
}

TEST_F(PlatformClientTest, AFailedConnectionWaitsForTheNextWindowWhenOneIsPlannedAndRetriesOtherwise) {
  const std::string nowhere = "mqtt://127.0.0.1:" + std::to_string(Plix10::Services::Testing::closedPort());
  {
    // No window values: the connection is tried again after the 10 s
    // pause and a growing back-off.
    startPlatform(nowhere);
    ASSERT_TRUE(waitedFor(PlatformClient::kFailedConnectPause, 1));
    time->advance(PlatformClient::kFailedConnectPause);
    ASSERT_TRUE(waitedFor(5s, 1));
    time->advance(5s);
    ASSERT_TRUE(waitedFor(PlatformClient::kFailedConnectPause, 2));
    time->advance(PlatformClient::kFailedConnectPause);
    ASSERT_TRUE(eventually([&] {
      auto sleeps = time->sleeps();
      return !sleeps.empty() && sleeps.back() > 18s && sleeps.back() < 19s;
    }));
    EXPECT_TRUE(logged("Ошибка первоначального подключения к облаку", 2));
    EXPECT_FALSE(platform->nextConnectionWaiterRunning());
    agent.cancel();
    EXPECT_TRUE(waitGroup.WaitFor(kGenerous));
    platform.reset();
  }
  // Both values known: the pause before the next window starts instead.
  agent = Context::withCancel(Context());
  seed("next_connection", Json::Value(600.0));
  seed("connection_ttl", Json::Value(60.0));
  startPlatform(nowhere);
  ASSERT_TRUE(waitedFor(PlatformClient::kFailedConnectPause, 3));
  time->advance(PlatformClient::kFailedConnectPause);
  ASSERT_TRUE(waitedFor(600s, 1));
  EXPECT_TRUE(platform->nextConnectionWaiterRunning());
}

TEST_F(PlatformClientTest, AFaultInAWindowTaskIsReportedAndLoggedWithItsStackAndTheAgentGoesOn) {
  RecordedCrashes crashes;
  listener.fault = "listener broke";
  startPlatform(broker->plainUrl());
  ASSERT_TRUE(eventually([&] { return logged("Группа ожидания: освобождаем слушателя сообщений"); }));

  const auto events = crashes.reporter->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "listener broke");
  EXPECT_FALSE(events[0].stack.empty());
  EXPECT_EQ(crashes.reporter->flushes(), (std::vector<std::chrono::nanoseconds>{5s}));
  std::vector<std::string> faultLines;
  for (const auto& line : lines->lines()) {
    auto parsed = Plix10::Services::parseJsonStrict(line);
    ASSERT_TRUE(parsed.ok()) << line;
    if ((*parsed)["msg"].asString().starts_with("listener broke")) {
      EXPECT_EQ((*parsed)["level"].asString(), "error");
      faultLines.push_back((*parsed)["msg"].asString());
    }
  }
  EXPECT_EQ(faultLines, std::vector<std::string>{"listener broke:" + events[0].stack});

  // The window stays open: the sender runs and the connection is up.
  EXPECT_TRUE(eventually([&] { return logged("Запуск отсылки в облако"); }));
  EXPECT_TRUE(platform->mqttClient() && platform->mqttClient()->IsConnected());
  EXPECT_FALSE(logged("Принудительное завершение сервиса"));
}

TEST_F(PlatformClientTest, TheSenderPublishesUnderTheStoredIdentityAndAcknowledgesOnDemand) {
  // An observer of the statistics topics of the stored agent id.
  Logging::Logger quiet{{Logging::withLogLevel(0), Logging::withDisablePrint()}};
  Mqtt::Client observer(broker->plainUrl(), "observer", "t", "o1", quiet);
  ASSERT_EQ(observer.Connect(Context()), nullptr);
  std::atomic<int> received{0};
  ASSERT_TRUE(observer
                  .Subscribe("external/svc:nox.stats/agent:" + kAuid + "/#", 0,
                             [&](Mqtt::Client&, const Mqtt::Message&) { ++received; })
                  .WaitTimeout(kGenerous));

  startPlatform(broker->plainUrl());
  ASSERT_TRUE(eventually([&] { return listener.started() == 1; }));
  ASSERT_TRUE(eventually([&] { return platform->mqttClient() && platform->mqttClient()->IsConnected(); }));
  // The request may come before the window's sender listens for it: it is
  // asked again until answered.
  auto lastAsked = std::chrono::steady_clock::now() - 1h;
  ASSERT_TRUE(eventually([&] {
    if (std::chrono::steady_clock::now() - lastAsked > 1s) {
      bus->Publish(Bus::Topics::kStatisticsWrite, Bus::IDRequest{kAppUid});
      lastAsked = std::chrono::steady_clock::now();
    }
    std::lock_guard lock(mutex);
    return !acks.empty();
  }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(acks.front(), kAppUid);
  }
  EXPECT_TRUE(eventually([&] { return received.load() >= 2; }));
  EXPECT_EQ(platform->mqttClient()->sessionOptions().userName, "agent:" + kAuid);
}

TEST_F(PlatformClientTest, TheCommandListenerSubscribesInEachWindowAndUnsubscribesAtItsEnd) {
  seed("next_connection", Json::Value(600.0));
  seed("connection_ttl", Json::Value(60.0));
  seed("verified", Json::Value(true));
  startPlatform(broker->plainUrl(), true);
  const std::string agent = "agent:" + kAuid;

  ASSERT_TRUE(waitedFor(60s, 1));
  EXPECT_TRUE(eventually([&] { return brokerLines("Received SUBSCRIBE from", agent) >= 1; })) << broker->log();
  time->advance(60s);
  ASSERT_TRUE(waitedFor(600s, 1));
  EXPECT_TRUE(eventually([&] { return brokerLines("Received UNSUBSCRIBE from", agent) >= 1; })) << broker->log();
  EXPECT_TRUE(eventually([&] { return brokerCount("disconnect") == 1; }));

  // The next window subscribes anew on its new connection.
  const size_t subscribedBefore = brokerLines("Received SUBSCRIBE from", agent);
  time->advance(600s);
  ASSERT_TRUE(waitedFor(60s, 2));
  EXPECT_TRUE(eventually([&] { return brokerLines("Received SUBSCRIBE from", agent) > subscribedBefore; }));
  EXPECT_EQ(registration.calls.load(), 0);
}

}  // namespace
}  // namespace Nox::Cloud
