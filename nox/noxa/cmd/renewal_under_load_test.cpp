// A token renewal that falls due while the agent sends a task status: the
// agent's parts wired as the service wires them (store handlers on a storage
// file, the gateway on loopback, the token manager against a registration
// server that holds its answer, the command listener on the real broker),
// driven from outside through MQTT and gRPC.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/client/rest/auth/auth_client.h"
#include "nox/noxa/client/rest/auth/token_manager.h"
#include "nox/noxa/logger/writer.h"
#include "nox/noxa/server/grpc/software/gateway_server.h"
#include "services/platform/base64.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"
#include "software_agent.grpc.pb.h"
#include "tests/noxa_e2e/agent_peers.h"

namespace Nox::Agent::Renewal {
namespace {

using namespace std::chrono_literals;
using EndToEnd::eventually;
using EndToEnd::FakePlatform;
using EndToEnd::statusesOf;
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::ScriptedServer;

// The bound on each wait; a passing run goes on as soon as the awaited thing has happened.
constexpr auto kGenerous = 30s;
const std::string kAuid = "renew-agent-1";

// A token with a chosen expiry. The third part is a constant and not a signature over the other
// two, so it serves only readers that take the expiry without verifying.
std::string jwtExpiringAt(long long exp) {
  auto url = [](std::string text) {
    text = Plix10::Services::base64Encode(text);
    // Turns plain base64 into the URL form that tokens use: + becomes -, / becomes _, and the
    // padding goes. A payload of 26 bytes, such as one with a ten-digit expiry, encodes to 36
    // characters ending in one =, and so to 35 here.
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
  };
  return url(R"({"alg":"HS256"})") + "." + url(R"({"iat":1,"exp":)" + std::to_string(exp) + "}") + ".c2ln";
}

// Whole seconds since the epoch, the unit of a token's exp, so expiries can be written as offsets
// from the fake clock.
long long secondsOf(const FakeTime& time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.now().time_since_epoch()).count();
}

// Holds both the agent's parts and the peers they talk to. SetUp makes the peers, the store and
// its handlers; a test then stores an identity and calls startAgent, which needs that identity to
// be there already. Requests travel over the event bus, so what one part does to another shows in
// the recorded parameter writes and in the log lines.
class RenewalUnderLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Plix10::Services::Testing::freshTestFolder("renewal_under_load");
    broker = std::make_unique<Mqtt::Testing::TestBroker>(folder / "broker");
    // The token server uses these certificates, and SSL_CERT_FILE, which OpenSSL reads for its
    // default authorities, is set to their authority before the first request is made.
    certificates = Plix10::Services::Testing::makeTestCertificates(folder / "ca");
    tokenServer = std::make_unique<ScriptedServer>(certificates);
    ::setenv("SSL_CERT_FILE", certificates.caCertificate.c_str(), 1);
    registration = std::make_unique<Auth::Client>(restClient, tokenServer->baseUrl(), quiet);

    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    log->SetLevel(0);
    // The gateway on a port of the system's choice.
    std::ofstream(folder / ".env") << "NOXA_PORT=0\n";
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder, folder, folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders), folder / "config.yml",
                            {folders, Plix10::Services::systemTime(), nullptr, folder / ".env"});
    const auto settings = cnf->GetSettings();
    // Confirms that the .env file was read; with port 0 the system picks a free one, and
    // connectApplication asks the gateway which it got.
    ASSERT_EQ(settings.NOXAPort, 0);
    auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {App::kSessionsBucket, App::kTasksBucket});
    ASSERT_TRUE(opened.ok()) << errorText(opened.error());
    st = *opened;
    st->SetSecretKey(settings.Storage.Key);
    bus = Bus::NewEventBus(log);
    // Set before the application subscribes and before the first write, so writes holds each
    // parameter key in the order seen. The topic is checked first because any_cast throws when the
    // value is not a Param.
    bus->setObserver([this](const Bus::Envelope& envelope) {
      if (envelope.topic != Bus::Topics::kParamWrite.Name) return;
      std::lock_guard lock(mutex);
      writes.push_back(std::any_cast<Bus::Param>(envelope.value).Key);
    });
    // Only its handlers on the bus are used: the application is never run here, and startAgent
    // starts the other parts itself.
    app = std::make_shared<App::ServiceApp>(cnf, st, log, appTime);
    app->subscribe(bus);
  }
  void TearDown() override {
    if (HasFailure() || std::getenv("RENEWAL_TEST_LOG"))
      for (const auto& line : lines->lines()) std::cerr << line;
    // Comes first, since a test that failed early may have left a renewal waiting for the held
    // answer, and the steps below would wait along with it.
    tokenServer->release();
    agent.cancel();
    // Cancelling the shared context makes the gateway's Start return, so the join has to follow
    // the cancel. The thread exists only if startAgent got that far.
    if (serving.joinable()) serving.join();
    // Goes before the client and the token manager, both of which it uses: the first by reference,
    // the second through the identity's lambdas.
    listener.reset();
    if (bus) {
      // Handlers still at work may use the objects destroyed next, so the bus has to run dry
      // first; the storage is closed after its users are gone.
      EXPECT_TRUE(bus->waitForDeliveries(kGenerous));
    }
    mqtt.reset();
    tokens.reset();
    gateway.reset();
    app.reset();
    if (st) st->Close();
    ::unsetenv("SSL_CERT_FILE");
  }

  void store(const std::string& key, Json::Value value) {
    bus->Publish(Bus::Topics::kParamWrite, Bus::Param{key, std::move(value)});
    // Waits for the handlers, so that the value is in the store when the call returns and the next
    // write or read finds it.
    ASSERT_TRUE(bus->waitForDeliveries(kGenerous));
  }
  std::vector<std::string> writesSince(size_t mark) {
    std::lock_guard lock(mutex);
    // mark comes from an earlier writeCount. The list only ever grows, so the mark cannot lie past
    // its end.
    return std::vector<std::string>(writes.begin() + static_cast<std::ptrdiff_t>(mark), writes.end());
  }
  size_t writeCount() {
    std::lock_guard lock(mutex);
    return writes.size();
  }
  size_t logged(const std::string& text) {
    size_t count = 0;
    // Counts lines, not occurrences: a line with the text twice still adds one.
    for (const auto& line : lines->lines()) count += line.find(text) != std::string::npos;
    return count;
  }

  // A business application's Connect through the gateway, bounded so that
  // a stalled agent fails the test rather than holding it.
  grpc::Status connectApplication(const std::string& uid, std::string& sessionId) {
    // Dials the port the gateway really got, so the gateway must be listening before this is
    // called.
    auto channel =
        grpc::CreateChannel("127.0.0.1:" + std::to_string(gateway->boundPort()), grpc::InsecureChannelCredentials());
    auto sessions = software_agent::SessionService::NewStub(channel);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 20s);
    software_agent::SoftwareInfo info;
    info.set_software_uid(uid);
    info.set_software_version("1.0");
    info.set_software_vendor("vendor");
    software_agent::SessionInfo session;
    auto status = sessions->Connect(&context, info, &session);
    // Copied whatever the status; after a failed call the session is still the empty message,
    // which is why the tests check the status and the id separately.
    sessionId = session.id();
    return status;
  }
  // The agent's identity in its store; the token expires at the second given.
  void storeIdentity(long long tokenExpiry) {
    store("auid", Json::Value(kAuid));
    store("secret", Json::Value("s3cret"));
    store("token", Json::Value(jwtExpiringAt(tokenExpiry)));
    store("appuid", Json::Value("agent-app-7"));
    store("verified", Json::Value(true));
    // These time-outs equal the ones in the registration server's scripted answer: 300, 600 and
    // 3600. If they differed, the renewal would write them too, and the check that only the token
    // was written would fail.
    store("next_connection", Json::Value(Json::Int64(300)));
    store("connection_ttl", Json::Value(Json::Int64(600)));
    store("mqtt_url", Json::Value(broker->plainUrl()));
    store("next_timeout_update", Json::Value(Json::Int64(3600)));
  }

  // The agent as the service runs it, minus the window cycle: online, its
  // application verified, its gateway listening.
  void startAgent() {
    // Reads the identity through the bus, so it needs the store's handlers subscribed and
    // storeIdentity done. It runs on tokenTime, which lets a test bring the expiry near at will.
    tokens = std::make_unique<Auth::TokenManager>(*registration, bus, *log, agent, tokenTime);
    ASSERT_EQ(tokens->Init(), nullptr);
    // Takes the identifiers and the token as they are now, so Init has to succeed before this.
    mqtt =
        std::make_unique<Mqtt::Client>(broker->plainUrl(), tokens->AUID(), tokens->CurrentToken(), tokens->SessionID(),
                                       *log, std::vector<Mqtt::ClientOption>{Mqtt::WithVerified(true)});
    ASSERT_EQ(mqtt->Connect(Context()), nullptr);
    // The listener gets functions, not values, and so asks the token manager each time; a token
    // renewed while it runs reaches it without a new listener.
    Mqtt::ListenerIdentity identity{[this] { return tokens->AUID(); }, [this] { return tokens->AppUID(); },
                                    [this](const std::string& appUid) { tokens->SetAppUID(appUid); },
                                    [this] { return tokens->GetToken(); }};
    Mqtt::ListenerOptions options;
    options.time = retryTime;
    // A fixed empty answer in place of the real system's, so the report does not depend on the
    // machine the test runs on.
    options.readOs = [] { return Plix10::Services::Result<SoftStats::OsInfo>(SoftStats::OsInfo{}); };
    listener = std::make_unique<Mqtt::Listener>(*mqtt, std::move(identity), bus, *log, options);
    listener->Start(agent);
    // The log line is the sign that the listener is up; a message sent to the agent earlier could
    // be missed.
    ASSERT_TRUE(eventually([&] { return logged("Слушатель сообщений от облака запущен") > 0; }, kGenerous));
    gateway = std::make_unique<Server::Software::Server>(bus, cnf, log);
    // Start keeps its thread until the context is cancelled, so it gets one of its own. The wait
    // after it ensures that the port is known and open before an application dials it.
    serving = std::thread([this] { gateway->Start(agent); });
    ASSERT_TRUE(gateway->waitListening(kGenerous));
  }

  std::filesystem::path folder;
  std::unique_ptr<Mqtt::Testing::TestBroker> broker;
  Plix10::Services::Testing::TestCertificates certificates;
  std::unique_ptr<ScriptedServer> tokenServer;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<Bus::EventBus> bus;
  std::shared_ptr<App::ServiceApp> app;
  // The token's clock and its renewal's random wait, moved by the test.
  std::shared_ptr<FakeTime> tokenTime = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  // Starts at the same second as tokenTime but is a clock of its own, so advancing the token's
  // life does not also end the listener's waits.
  std::shared_ptr<FakeTime> retryTime = std::make_shared<FakeTime>(FakeTime::TimePoint(1798761600s), true);
  std::shared_ptr<FakeTime> appTime = std::make_shared<FakeTime>();
  std::shared_ptr<FakeTime> restTime = std::make_shared<FakeTime>();
  // Shared by the token manager, the listener and the gateway, so that one cancel in TearDown
  // stops all three.
  Context agent = Context::withCancel(Context());
  std::unique_ptr<Auth::TokenManager> tokens;
  std::unique_ptr<Mqtt::Client> mqtt;
  std::unique_ptr<Mqtt::Listener> listener;
  std::unique_ptr<Server::Software::Server> gateway;
  std::thread serving;
  std::mutex mutex;
  std::vector<std::string> writes;
  // restClient below is initialised from this logger and from restTime, and members are
  // initialised in the order they are declared, so both have to stay above it.
  Logging::Logger quiet{{Logging::withLogLevel(0), Logging::withDisablePrint()}};
  Rest::ClientREST restClient{quiet, restTime};
  std::unique_ptr<Auth::Client> registration;
};

// A status finds the token nearly expired and starts a renewal whose answer the registration
// server withholds. An application connecting meanwhile must be served at once, which shows that
// the renewal blocks neither the store nor the gateway. Once the answer is released, the three
// statuses must arrive in order, the new token must be in use and nothing but the token may have
// been written.
TEST_F(RenewalUnderLoad, AStatusThatStartsARenewalHoldsNeitherTheStoreNorAnApplicationsConnect) {
  const long long start = secondsOf(*tokenTime);
  const std::string fresh = jwtExpiringAt(start + 100000);
  const std::string timeouts = std::string(R"("connection_ttl":600,"next_connection":300,"mqtt_url":")") +
                               broker->plainUrl() + R"(","next_timeout_update":3600)";
  storeIdentity(start + 60);
  CannedAnswer renewed;
  renewed.body = R"({"token":")" + fresh + R"(",)" + timeouts + "}";
  // Keeps the answer back until release is called, so the renewal stays open for as long as the
  // test needs.
  renewed.hold = true;
  tokenServer->script("POST", "/api/v1/refreshToken", {renewed});

  // Listens before the agent starts, so that the agent's first report is not missed.
  FakePlatform platform(broker->plainUrl(), kAuid, quiet);
  startAgent();
  ASSERT_TRUE(eventually([&] { return !platform.on("zor.config", "report").empty(); }, kGenerous))
      << "the start report goes out on the token still valid";

  // Five seconds of life left: the next status's token check renews.
  tokenTime->advance(55s);
  // Taken after the identity has been stored and the agent started, so that writesSince later
  // shows only what the renewal wrote.
  const size_t mark = writeCount();
  const auto sent = std::chrono::steady_clock::now();
  platform.send("zor.config", "config_export", R"({"type":"config","task":"t-renew","appuid":"agent-app-7"})");
  // The clock may move only once the renewal is asleep; advanced earlier, it would leave the wait
  // counting from the later time, with nothing to end it.
  ASSERT_TRUE(tokenTime->waitForSleepers(1)) << "the renewal's random wait";
  // Ends the random wait. The clock is now 86 s past the start, 26 s after the old token's expiry.
  tokenTime->advance(31s);
  // From here the request is at the server and unanswered, so the Connect below does run during
  // the renewal.
  ASSERT_TRUE(tokenServer->waitForRequests(1));

  // The registration server holds its answer; an application connects.
  const auto connectStarted = std::chrono::steady_clock::now();
  std::string sessionId;
  const auto connected = connectApplication("kassa-1", sessionId);
  const auto connectTook = std::chrono::steady_clock::now() - connectStarted;
  EXPECT_TRUE(connected.ok()) << connected.error_code() << " " << connected.error_message();
  EXPECT_FALSE(sessionId.empty());
  // Still the one request: the Connect neither waited for the answer nor caused a renewal of its
  // own.
  EXPECT_EQ(tokenServer->requests().size(), 1u) << "answered before the release";

  tokenServer->release();
  ASSERT_TRUE(eventually(
      [&] {
        // The whole list is compared, so a missing, repeated or reordered status keeps the
        // condition from holding.
        return statusesOf(platform.on("zor.config", "config_export"), "t-renew") ==
               std::vector<std::string>{"accepted/1", "executing/1", "done/1"};
      },
      kGenerous))
      << ::testing::PrintToString(statusesOf(platform.on("zor.config", "config_export"), "t-renew"));
  const auto statusLate = std::chrono::steady_clock::now() - sent;
  // The token's write may still be on the bus after the last status is out; waiting here lets the
  // observer record it before the list is read.
  ASSERT_TRUE(bus->waitForDeliveries(kGenerous));
  EXPECT_EQ(tokens->CurrentToken(), fresh);

  // Every store read answered: the unchanged time-outs are not written.
  EXPECT_EQ(writesSince(mark), std::vector<std::string>{"token"});
  EXPECT_EQ(logged("таймаут"), 0u);
  std::cout << "connect: " << std::chrono::duration_cast<std::chrono::milliseconds>(connectTook).count()
            << " ms, status code " << connected.error_code() << "; statuses done after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(statusLate).count() << " ms\n";
}

// A broker that stops answering while a status goes out: the status's
// publisher waits for the acknowledgement, the rest of the agent does not.
TEST_F(RenewalUnderLoad, AStatusToAHungBrokerHoldsNoApplicationsConnect) {
  // With 100000 s left no renewal falls due, so the broker alone can hold the status up.
  storeIdentity(secondsOf(*tokenTime) + 100000);
  FakePlatform platform(broker->plainUrl(), kAuid, quiet);
  startAgent();
  ASSERT_TRUE(eventually([&] { return !platform.on("zor.config", "report").empty(); }, kGenerous));

  broker->freeze();
  // Counted before the publisher starts; a rise then shows that the status has reached the point
  // of being sent.
  const size_t sendsBefore = logged("Отправка сообщения в топик MQTT");
  std::atomic<bool> statusReturned{false};
  // On a thread of its own, because Publish returns only after the status's handler has its
  // acknowledgement, which the frozen broker does not give.
  std::thread reporting([&] {
    Bus::TaskStatus status;
    status.Service = "zor.config";
    status.TaskName = "config_export";
    status.TaskType = "status_update";
    status.TaskID = "t-hung";
    status.Status = "executing";
    bus->Publish(Bus::Topics::kTaskStatusReport, status);
    statusReturned = true;
  });
  ASSERT_TRUE(eventually([&] { return logged("Отправка сообщения в топик MQTT") > sendsBefore; }, kGenerous));
  std::string sessionId;
  const auto connectStarted = std::chrono::steady_clock::now();
  const auto connected = connectApplication("kassa-2", sessionId);
  const auto connectTook = std::chrono::steady_clock::now() - connectStarted;
  // Read before the thaw. Afterwards the publisher can finish at any moment, and the flag would no
  // longer tell whether the Connect came back first.
  const bool connectFirst = !statusReturned;
  // Must come before the join, which would otherwise wait for a publisher that is itself waiting
  // for the broker.
  broker->thaw();
  reporting.join();
  EXPECT_TRUE(connected.ok()) << connected.error_code() << " " << connected.error_message();
  EXPECT_FALSE(sessionId.empty());
  EXPECT_TRUE(connectFirst) << "the Connect waited for the broker's acknowledgement";
  std::cout << "connect beside a hung broker: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(connectTook).count() << " ms, status code "
            << connected.error_code() << " " << connected.error_message() << "\n";
}

}  // namespace
}  // namespace Nox::Agent::Renewal
