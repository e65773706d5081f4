// The peers of the listener's tests: the real broker, a scripted platform
// (an MQTT client on the agent's outgoing topics that records what arrives
// and publishes commands and answers), and the agent's real bus with its
// store handlers on a storage file and a configuration file in a fresh
// folder.
#pragma once

#include <any>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/client/mqtt/test_broker.h"
#include "services/platform/folders.h"
#include "services/testkit/test_folder.h"

namespace Nox::Mqtt::Testing {

using namespace std::chrono_literals;
inline constexpr auto kGenerous = 20s;
inline const std::string kAuid = "auid-7f3a";
inline const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9.c2ln";

// Waits (real time, generous) until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + kGenerous;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct Received {
  std::string topic;
  std::string payload;
  int qos = 0;
};

// Subscribes everything the agents send and publishes as the platform.
class FakePlatform {
 public:
  FakePlatform(const std::string& broker, const Logging::Logger& log) : client_(broker, "platform", kToken, "p1", log) {
    EXPECT_EQ(client_.Connect(Plix10::Services::Context()), nullptr);
    // A wildcard fills a whole level, so "svc:+" cannot be a filter: the
    // platform takes everything and keeps the agents' outgoing topics.
    Token subscribed = client_.Subscribe("external/+/+/#", 2, [this](Client&, const Message& message) {
      if (message.topic.rfind("external/svc:", 0) != 0) return;
      std::lock_guard lock(mutex_);
      received_.push_back({message.topic, message.payload, message.qos});
    });
    EXPECT_TRUE(subscribed.WaitTimeout(kGenerous));
  }

  // Sends on external/agent:AUID/svc:service/operation.
  void send(const std::string& service, const std::string& operation, const std::string& payload) {
    EXPECT_EQ(client_.Publish("external/agent:" + kAuid + "/svc:" + service + "/" + operation, 1, false, payload),
              nullptr);
  }

  // Everything received on external/svc:service/agent:AUID/operation, in order.
  std::vector<Received> on(const std::string& service, const std::string& operation) {
    std::lock_guard lock(mutex_);
    std::vector<Received> out;
    for (const auto& r : received_)
      if (r.topic == agentTopic(service, kAuid, operation)) out.push_back(r);
    return out;
  }
  bool waitFor(const std::string& service, const std::string& operation, size_t count) {
    return eventually([&] { return on(service, operation).size() >= count; });
  }
  std::vector<Received> all() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  std::mutex mutex_;
  std::vector<Received> received_;
  // Last, so that it goes first: its delivery thread writes the record.
  Client client_;
};

// The agent's identity as the token manager holds it.
struct TestIdentity {
  std::mutex mutex;
  std::string appUid;
  std::string token = kToken;

  ListenerIdentity view() {
    return {[] { return kAuid; },
            [this] {
              std::lock_guard lock(mutex);
              return appUid;
            },
            [this](const std::string& value) {
              std::lock_guard lock(mutex);
              appUid = value;
            },
            [this] {
              std::lock_guard lock(mutex);
              return Plix10::Services::Result<std::string>(token);
            }};
  }
  std::string current() {
    std::lock_guard lock(mutex);
    return appUid;
  }
};

struct AgentSide {
  explicit AgentSide(const std::string& name, const std::string& appUid)
      : folder(Plix10::Services::Testing::freshTestFolder(name)) {
    identity.appUid = appUid;
    broker = std::make_unique<TestBroker>(folder / "broker");
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    log->SetLevel(0);
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders, appTime), folder / "config.yml",
                            {folders, appTime, nullptr, folder / ".env"});
    auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"}, {});
    EXPECT_TRUE(opened.ok()) << Plix10::Services::errorText(opened.error());
    st = *opened;
    st->SetSecretKey(cnf->GetSettings().Storage.Key);
    bus = Bus::NewEventBus(log);
    bus->setObserver([this](const Bus::Envelope& envelope) {
      std::lock_guard lock(mutex);
      published.push_back({envelope.topic, envelope.value});
    });
    app = std::make_shared<App::ServiceApp>(cnf, st, log, appTime);
    app->subscribe(bus);
    client = std::make_unique<Client>(broker->plainUrl(), kAuid, kToken, "s1", *log);
    EXPECT_EQ(client->Connect(Plix10::Services::Context()), nullptr);
    platform = std::make_unique<FakePlatform>(broker->plainUrl(), *log);
  }
  ~AgentSide() {
    if (::testing::Test::HasFailure() || getenv("LISTENER_TEST_LOG"))
      for (const auto& line : lines->lines()) std::cerr << line;
    window.cancel();
    listener.reset();
    EXPECT_TRUE(bus->waitForDeliveries(kGenerous));
    client.reset();
    app.reset();
    st->Close();
  }

  void makeListener(OsInfoReader readOs = {}) {
    ListenerOptions options;
    options.time = retryTime;
    options.readOs = std::move(readOs);
    listener = std::make_unique<Listener>(*client, identity.view(), bus, *log, options);
  }
  // Starts a window and waits until its subscriptions are made.
  void startWindow() {
    const auto before = count("Слушатель сообщений от облака запущен");
    listener->Start(window);
    ASSERT_TRUE(eventually([&] { return count("Слушатель сообщений от облака запущен") > before; }));
  }
  void storeParam(const std::string& key, Json::Value value) {
    bus->Publish(Bus::Topics::kParamWrite, Bus::Param{key, std::move(value)});
    ASSERT_TRUE(bus->waitForDeliveries(kGenerous));
  }

  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : lines->lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  bool waitForLog(const std::string& text, size_t times = 1) {
    return eventually([&] { return count(text) >= times; });
  }
  template <class T>
  std::vector<T> publishedOn(const Bus::Topic<T>& topic) {
    std::lock_guard lock(mutex);
    std::vector<T> values;
    for (const auto& [name, value] : published)
      if (name == topic.Name) values.push_back(std::any_cast<T>(value));
    return values;
  }

  std::filesystem::path folder;
  TestIdentity identity;
  std::unique_ptr<TestBroker> broker;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Plix10::Services::FakeTime> appTime = std::make_shared<Plix10::Services::FakeTime>();
  // Manual: the retries and pauses wait until the test moves the clock.
  std::shared_ptr<Plix10::Services::FakeTime> retryTime =
      std::make_shared<Plix10::Services::FakeTime>(Plix10::Services::FakeTime::TimePoint(1798761600s), true);
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<Bus::EventBus> bus;
  std::shared_ptr<App::ServiceApp> app;
  std::unique_ptr<Client> client;
  std::unique_ptr<FakePlatform> platform;
  std::unique_ptr<Listener> listener;
  Plix10::Services::Context window = Plix10::Services::Context::withCancel(Plix10::Services::Context());
  std::mutex mutex;
  std::vector<std::pair<std::string, std::any>> published;
};

}  // namespace Nox::Mqtt::Testing
