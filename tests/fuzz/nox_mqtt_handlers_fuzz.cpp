// A message from the platform's broker as the agent's listener receives it:
// after a first byte that sets the agent's state (bit 0: its own application
// not registered yet, so without an id), the first line is the topic and
// the rest the payload. It goes through the
// real routing (the client's dispatcher and the listener's subscriptions)
// to the command and answer handlers, with the agent's store handlers on a
// storage file and a configuration file in a fresh folder. Only the broker
// connection is a recording stand-in.
//
// Whatever arrives: a command the agent accepts is answered "accepted"
// exactly once on its answer topic, and one of the agent's own commands (or
// an update push) ends with exactly one "done" or "error" after it; a
// command it cannot read gets no answer; an import is applied to the agent's
// own configuration exactly when it names the agent's application, and goes
// to the business application's gateway otherwise; an import that ends in
// "error" leaves the configuration file and the settings held as they were;
// the session's token is never written to the log.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "agent_log_lines.h"
#include "fuzz_support.h"
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/dispatcher.h"
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/client/mqtt/models/task_request.h"
#include "nox/noxa/client/mqtt/models/update_push.h"
#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/storage/storage.h"
#include "services/platform/folders.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace {

using namespace std::chrono_literals;
using Plix10::Fuzz::fail;

const std::string kAuid = "a1";
const std::string kAgentApp = "A1";
const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9.c2lnbmF0dXJl";
// The harness's own topic: delivered after the input's message, it says the
// dispatcher has finished with it (one message at a time, in order).
const std::string kSentinel = "harness/sentinel";
constexpr auto kGenerous = 60s;

struct Sent {
  std::string topic;
  std::string payload;
};

// What the agent sent to the broker and subscribed there.
class BrokerRecord {
 public:
  void sent(const std::string& topic, const std::string& payload) {
    std::lock_guard lock(mutex_);
    sent_.push_back({topic, payload});
    changed_.notify_all();
  }
  std::vector<Sent> sentSoFar() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }
  // Waits until the condition over what was sent holds; false at the deadline.
  template <class Condition>
  bool waitFor(Condition condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return condition(sent_); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sent> sent_;
};

// The broker connection: always up, every operation done at once.
class RecordingLink : public Nox::Mqtt::SessionLink {
 public:
  explicit RecordingLink(std::shared_ptr<BrokerRecord> record) : record_(std::move(record)) {}
  Plix10::Services::Error connect(std::chrono::nanoseconds) override { return {}; }
  void disconnect() override {}
  bool active() override { return true; }
  Plix10::Services::Error publish(const std::string& topic, int, bool, const std::string& payload,
                                  std::chrono::nanoseconds) override {
    record_->sent(topic, payload);
    return {};
  }
  Nox::Mqtt::Token subscribe(const std::string&, int) override { return Nox::Mqtt::Token::completed({}); }
  Nox::Mqtt::Token unsubscribe(const std::vector<std::string>&) override { return Nox::Mqtt::Token::completed({}); }
  void cutSocket() override {}

 private:
  std::shared_ptr<BrokerRecord> record_;
};

using LineRecord = Plix10::Fuzz::AgentLogLines;
using Plix10::Fuzz::fileText;

struct Agent {
  Agent() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    log = std::make_shared<Nox::Logging::Logger>(
        std::vector<Nox::Logging::Option>{Nox::Logging::withStandardError(lines)});
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder);
    cnf = Nox::Config::NewConfig(std::make_shared<Nox::Config::DefaultProvider>(folders, appTime), configFile,
                                 {folders, appTime, nullptr, folder / ".env"});
    auto opened = Nox::Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"}, {});
    if (!opened) fail("the agent's storage opens in a fresh folder");
    st = *opened;
    st->SetSecretKey(cnf->GetSettings().Storage.Key);
    bus = Nox::Bus::NewEventBus(log);
    bus->setObserver([this](const Nox::Bus::Envelope& envelope) {
      if (envelope.topic != Nox::Bus::Topics::kCloudAgentConfigWrite.Name &&
          envelope.topic != Nox::Bus::Topics::kCloudAppConfigWrite.Name)
        return;
      std::lock_guard lock(importsMutex);
      imports.push_back(envelope.topic);
    });
    app = std::make_shared<Nox::App::ServiceApp>(cnf, st, log, appTime);
    app->subscribe(bus);
    // The statistics sender's part: a registration of the agent waits for
    // the acknowledgement of an immediate statistics report.
    bus->Subscribe<Nox::Bus::IDRequest>(Nox::Bus::Topics::kStatisticsWrite, [this](const Nox::Bus::IDRequest& asked) {
      bus->Publish(Nox::Bus::Topics::kStatisticsAck, asked);
    });
    auto factory = [this](const Nox::Mqtt::SessionOptions&, std::shared_ptr<Nox::Mqtt::Dispatcher> given) {
      dispatcher = given;
      return std::make_unique<RecordingLink>(broker);
    };
    client =
        std::make_unique<Nox::Mqtt::Client>("mqtt://broker.invalid:1883", kAuid, kToken, "s1", *log,
                                            std::vector<Nox::Mqtt::ClientOption>{Nox::Mqtt::WithLinkFactory(factory)});
    dispatcher->setHandler(kSentinel, [this](Nox::Mqtt::Client&, const Nox::Mqtt::Message&) {
      std::lock_guard lock(sentinelMutex);
      ++sentinels;
      sentinelSeen.notify_all();
    });
  }

  // Sends the message and then the sentinel; true once both were handled.
  bool deliver(Nox::Mqtt::Message message) {
    std::unique_lock lock(sentinelMutex);
    const auto before = sentinels;
    lock.unlock();
    dispatcher->deliver(std::move(message));
    dispatcher->deliver({kSentinel, {}, 0});
    lock.lock();
    return sentinelSeen.wait_for(lock, kGenerous, [&] { return sentinels > before; });
  }

  std::filesystem::path folder = Plix10::Fuzz::scratch().path() / "mqtt-agent";
  std::filesystem::path configFile = folder / "config.yml";
  std::shared_ptr<LineRecord> lines = std::make_shared<LineRecord>();
  std::shared_ptr<Nox::Logging::Logger> log;
  std::shared_ptr<Plix10::Services::FakeTime> appTime = std::make_shared<Plix10::Services::FakeTime>();
  // Manual: a retried request waits for its answer until the listener goes.
  std::shared_ptr<Plix10::Services::FakeTime> retryTime =
      std::make_shared<Plix10::Services::FakeTime>(Plix10::Services::FakeTime::TimePoint(1798761600s), true);
  std::shared_ptr<Nox::Config::IConfig> cnf;
  std::shared_ptr<Nox::Storage::IStorage> st;
  std::shared_ptr<Nox::Bus::EventBus> bus;
  std::shared_ptr<Nox::App::ServiceApp> app;
  std::shared_ptr<BrokerRecord> broker = std::make_shared<BrokerRecord>();
  // Where the imports went (bus topics), in order.
  std::mutex importsMutex;
  std::vector<std::string> imports;
  std::mutex sentinelMutex;
  std::condition_variable sentinelSeen;
  uint64_t sentinels = 0;
  std::mutex identityMutex;
  std::string appUid;
  std::shared_ptr<Nox::Mqtt::Dispatcher> dispatcher;
  std::unique_ptr<Nox::Mqtt::Client> client;
};

// What the platform should see for the message, worked out from the
// message alone.
struct Expected {
  bool accepted = false;  // one "accepted" on the answer topic
  bool finished = false;  // then one "done" or "error"
  bool agentImport = false;
  bool appImport = false;
  std::string answerTopic;
  std::string taskId;
};

Expected expectedFor(const Nox::Mqtt::Message& message, const std::string& agentApp) {
  Expected expected;
  const auto command = [&](const char* service, const char* operation) {
    return message.topic == Nox::Mqtt::commandTopic(kAuid, service, operation);
  };
  const bool exportCommand = command("zor.config", "config_export");
  const bool templateCommand = command("zor.config", "config_template_export");
  const bool importCommand = command("zor.config", "config_import");
  if (exportCommand || templateCommand || importCommand) {
    auto request = Nox::Mqtt::Models::taskRequestFromJson(message.payload);
    if (!request) return expected;
    expected.accepted = true;
    expected.taskId = request->Task;
    // An import without an application id is never the agent's own, not
    // even before the agent has an id of its own.
    expected.agentImport = importCommand && !request->AppUID.empty() && request->AppUID == agentApp;
    expected.appImport = importCommand && !expected.agentImport;
    // A business application's import goes to its gateway, not here.
    expected.finished = !importCommand || expected.agentImport;
    const char* operation = exportCommand     ? "config_export"
                            : templateCommand ? "config_template_export"
                                              : "config_import";
    expected.answerTopic = Nox::Mqtt::agentTopic("zor.config", kAuid, operation);
  } else if (command("zor.update", "v1/push_update")) {
    auto push = Nox::Mqtt::Models::appUpdateResponseFromJson(message.payload);
    if (!push || !push->Params) return expected;
    expected.accepted = true;
    expected.finished = true;
    expected.taskId = push->Params->OperationID;
    // The answer names the topic's last level only.
    expected.answerTopic = Nox::Mqtt::agentTopic("zor.update", kAuid, "push_update");
  }
  return expected;
}

// A text as it reads back from a status: the writer gives bytes that are
// not UTF-8 as U+FFFD, as the platform's own encoder does.
std::string asWritten(const std::string& text) {
  std::string json;
  Plix10::Services::appendJsonString(json, text);
  auto parsed = Plix10::Services::parseJsonStrict(json);
  return parsed ? parsed->asString() : std::string();
}

std::string statusOf(const Sent& sent) {
  auto parsed = Plix10::Services::parseJsonStrict(sent.payload);
  if (!parsed || !parsed->isObject()) fail("every status the agent sends is a JSON object");
  return (*parsed)["status"].asString();
}

bool isCommandAnswer(const std::string& topic) {
  for (const char* operation : {"config_export", "config_template_export", "config_import"})
    if (topic == Nox::Mqtt::agentTopic("zor.config", kAuid, operation)) return true;
  return topic == Nox::Mqtt::agentTopic("zor.update", kAuid, "push_update");
}

size_t finishedCount(const std::vector<Sent>& sent, const std::string& topic) {
  size_t count = 0;
  for (const auto& s : sent)
    if (s.topic == topic && (statusOf(s) == "done" || statusOf(s) == "error")) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: the bus's and the dispatcher's threads may outlive
  // the last input, and the process's end takes them all.
  static Agent* const agent = new Agent;
  if (size == 0) return 0;
  const std::string agentApp = (data[0] & 1) ? "" : kAgentApp;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto newline = input.find('\n');
  Nox::Mqtt::Message message;
  message.topic = input.substr(0, newline);
  message.payload = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  message.qos = 1;
  // The harness's own topic is not the broker's to send.
  if (message.topic == kSentinel) return 0;

  // Every input starts from the same agent: its own application verified
  // (or none yet), the log (an import may have moved it to a file) here and
  // at its most talkative. A registered but unverified agent is left out:
  // its verification retries until the listener ends, and a command's
  // work is waited for while the listener is there.
  agent->log->SetFile("");
  agent->log->SetLevel(0);
  agent->bus->Publish(Nox::Bus::Topics::kParamWrite, Nox::Bus::Param{"verified", true});
  {
    std::lock_guard lock(agent->identityMutex);
    agent->appUid = agentApp;
  }
  {
    std::lock_guard lock(agent->importsMutex);
    agent->imports.clear();
  }
  (void)agent->lines->take();
  const std::string configBefore = fileText(agent->configFile);
  const auto settingsBefore = agent->cnf->AsByteArray();

  Nox::Mqtt::ListenerIdentity identity{[] { return kAuid; },
                                       [] {
                                         std::lock_guard lock(agent->identityMutex);
                                         return agent->appUid;
                                       },
                                       [](const std::string& value) {
                                         std::lock_guard lock(agent->identityMutex);
                                         agent->appUid = value;
                                       },
                                       [] { return Plix10::Services::Result<std::string>(kToken); }};
  Nox::Mqtt::ListenerOptions options;
  options.time = agent->retryTime;
  options.readOs = [] { return Plix10::Services::Result<Nox::SoftStats::OsInfo>(Nox::SoftStats::OsInfo{}); };
  auto window = Plix10::Services::Context::withCancel(Plix10::Services::Context());
  auto listener = std::make_unique<Nox::Mqtt::Listener>(*agent->client, identity, agent->bus, *agent->log, options);
  listener->Start(window);
  // The window subscribes before it tells the log it listens.
  if (!agent->lines->waitFor("Слушатель сообщений от облака запущен"))
    fail("a window of the listener subscribes its topics");

  const Expected expected = expectedFor(message, agentApp);
  if (!agent->deliver(message)) fail("the dispatcher hands every message to its handlers");
  if (expected.accepted) {
    if (expected.finished && !agent->broker->waitFor([&](const std::vector<Sent>& sent) {
          return finishedCount(sent, expected.answerTopic) > 0;
        }))
      fail("an accepted command of the agent's own ends with done or error");
    // A command starts no retried request, so the bus comes to rest with
    // the listener still there to send whatever else it would.
    if (!agent->bus->waitForDeliveries(kGenerous)) fail("the work on a command ends");
  }
  // The listener's end also ends the retried requests an answer started.
  window.cancel();
  listener.reset();
  if (!agent->bus->waitForDeliveries(kGenerous)) fail("the bus's deliveries end once the listener is gone");

  {
    std::lock_guard lock(agent->importsMutex);
    const std::vector<std::string> routed =
        expected.agentImport ? std::vector<std::string>{Nox::Bus::Topics::kCloudAgentConfigWrite.Name}
        : expected.appImport ? std::vector<std::string>{Nox::Bus::Topics::kCloudAppConfigWrite.Name}
                             : std::vector<std::string>{};
    if (agent->imports != routed)
      fail("an import goes to the agent's configuration exactly when it names the agent's application");
  }
  const auto sent = agent->broker->sentSoFar();
  agent->broker->clear();
  size_t accepted = 0;
  size_t finished = 0;
  std::string first;
  std::string last;
  for (const auto& s : sent) {
    if (!isCommandAnswer(s.topic)) continue;
    if (s.topic != expected.answerTopic) fail("a command is answered on its own answer topic only");
    const auto status = statusOf(s);
    if (first.empty()) first = status;
    last = status;
    if (status == "accepted") ++accepted;
    if (status == "done" || status == "error") ++finished;
    if ((*Plix10::Services::parseJsonStrict(s.payload))["task"].asString() != asWritten(expected.taskId))
      fail("every status names the command's task");
  }
  if (accepted != (expected.accepted ? 1u : 0u)) fail("a command the agent reads is accepted exactly once");
  if (finished != (expected.finished ? 1u : 0u)) fail("an accepted command of the agent's own ends exactly once");
  if (expected.accepted && first != "accepted") fail("a command's first status is accepted");
  if (expected.finished && last != "done" && last != "error") fail("nothing follows a command's last status");

  if (expected.agentImport && last == "error") {
    if (fileText(agent->configFile) != configBefore) fail("a refused import leaves the configuration file as it was");
    const auto settingsAfter = agent->cnf->AsByteArray();
    if (settingsAfter.ok() != settingsBefore.ok() || (settingsAfter.ok() && *settingsAfter != *settingsBefore))
      fail("a refused import leaves the settings held as they were");
  }
  for (const auto& line : agent->lines->take())
    if (line.find(kToken) != std::string::npos) fail("the session's token is never written to the log");
  return 0;
}
