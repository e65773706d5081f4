/*
 * Runs the update service's gRPC server inside the test process and calls it through a real client
 * channel. Harness builds settings, log, bus and, when asked, the store, starts the server on its
 * own thread and takes it all down in order. The tests steer it through ServerOptions, above all
 * peerCheck, and then look at replies, statuses and log lines. A request for access settings goes
 * from the stub to the server, over the bus to the store's handlers and back. Other tests call
 * peerOwner and statusOf directly, and the death tests do their work in child processes.
 */
#include "nox/noxa/server/grpc/updater/update_server.h"

#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/storage/storage.h"
#include "services/platform/time_source.h"
#include "services/testkit/test_folder.h"

namespace Nox::Server::Updater {
namespace {

using namespace std::chrono_literals;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
namespace Topics = Bus::Topics;

// The server on an ephemeral loopback port, the real store handlers on a
// storage file behind its bus, and a client channel to it.
struct Harness {
  // Builds from the bottom up: settings, log, bus, store, server, client. The client comes last
  // because the port is known only once the server listens. With withStore false no store handlers
  // are subscribed, and st and app stay null.
  explicit Harness(const std::string& name, ServerOptions options = {}, bool withStore = true)
      : folder(Plix10::Services::Testing::freshTestFolder(name)) {
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder, folder, folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders, time), folder / "config.yml",
                            {folders, time, nullptr, folder / ".env"});
    auto settings = cnf->GetSettings();
    // Port 0 lets the system pick a free port, so tests do not collide on a fixed one; boundPort()
    // later tells which it was.
    settings.NOXUPort = 0;
    cnf->UpdateSettings(settings);
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
    log->SetLevel(0);
    if (withStore) {
      bus = Bus::NewEventBus(log);
      auto opened = Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"});
      EXPECT_TRUE(opened.ok()) << errorText(opened.error());
      st = *opened;
      st->SetSecretKey(cnf->GetSettings().Storage.Key);
      app = std::make_shared<App::ServiceApp>(cnf, st, log, time);
      // The handlers must be subscribed before the server starts, so that the first request
      // already finds somebody to answer it.
      app->subscribe(bus);
    } else {
      // Nobody answers; the bus's clock runs the 3 s out at once.
      bus = Bus::NewEventBus(log, {time});
    }
    // Set just before the options are moved into the server; a folders value given by a test is
    // overwritten here.
    options.folders = folders;
    server = std::make_shared<Server>(ctx, bus, cnf, log, std::move(options));
    // Start() blocks until ctx is cancelled, hence the thread. The lambda uses this, so the thread
    // must be joined before any member is destroyed.
    serving = std::thread([this] { server->Start(); });
    // Polls for about 10 s at most (2000 rounds of 5 ms). The sleeps are real ones: the fake clock
    // does not move the server's thread along.
    for (int i = 0; i < 2000 && !server->listening(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(server->listening());
    channel =
        grpc::CreateChannel("127.0.0.1:" + std::to_string(server->boundPort()), grpc::InsecureChannelCredentials());
    stub = updater_agent::UpdateService::NewStub(channel);
  }
  // Cancelling has to come first, because Start() returns only after it and the join would
  // otherwise hang. A test that joined the thread itself leaves it not joinable. The bus is
  // drained while the store and app behind its handlers still exist.
  ~Harness() {
    ctx.cancel();
    if (serving.joinable()) serving.join();
    EXPECT_TRUE(bus->waitForDeliveries(20s));
  }
  // Looks for a substring in the lines logged so far. The server's thread may log more later, so
  // false holds only for the moment of the call.
  bool logged(const std::string& text) const {
    for (const auto& line : lines->lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path folder;
  // Members with initialisers, such as time, lines and ctx, are ready before the constructor's
  // body runs, which is why the body can use them at once.
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Bus::EventBus> bus;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<App::ServiceApp> app;
  Plix10::Services::Context ctx = Plix10::Services::Context::withCancel({});
  std::shared_ptr<Server> server;
  std::thread serving;
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<updater_agent::UpdateService::Stub> stub;
};

// Replaces the account check with one that admits everybody, so a test of other behaviour does not
// depend on it.
ServerOptions allowAll() {
  ServerOptions options;
  options.peerCheck = [](const std::string&, int) { return true; };
  return options;
}

// A failed lookup of the executable's path does not fail the call: name, version and log path
// still arrive, path stays empty and the reason goes to the log.
TEST(UpdateServer, AgentInfoNamesTheAgentEvenWithoutItsPath) {
  auto options = allowAll();
  options.executablePath = []() -> Plix10::Services::Result<std::filesystem::path> {
    return Plix10::Services::newError("readlink /proc/self/exe: no such file or directory");
  };
  Harness h("updater_info", std::move(options));
  grpc::ClientContext context;
  google::protobuf::Empty empty;
  updater_agent::SoftwareInfo info;
  ASSERT_TRUE(h.stub->GetAgentInfo(&context, empty, &info).ok());
  EXPECT_EQ(info.name(), "nox-agent");
  EXPECT_EQ(info.version(), "0.2.2.0");
  EXPECT_EQ(info.path(), "");
  EXPECT_NE(info.log_path().find("log"), std::string::npos);
  EXPECT_TRUE(h.logged("readlink /proc/self/exe"));
}

// Address and port come from the settings, login and password from the stored parameters auid and
// token.
TEST(UpdateServer, AccessSettingsComeFromTheStoreAndTheSettings) {
  Harness h("updater_ota", allowAll());
  google::protobuf::Empty empty;
  {
    // Before registration nothing is stored: empty login and password.
    grpc::ClientContext context;
    updater_agent::OTAConnectionSettings settings;
    ASSERT_TRUE(h.stub->GetOTAConnectionSettings(&context, empty, &settings).ok());
    EXPECT_EQ(settings.address(), h.cnf->GetSettings().NOXMqqtHost);
    EXPECT_EQ(settings.port(), static_cast<uint32_t>(h.cnf->GetSettings().NOXMqqtPort));
    EXPECT_EQ(settings.login(), "");
    EXPECT_EQ(settings.password(), "");
  }
  h.bus->Publish(Topics::kParamWrite, Bus::Param{"auid", "agent-7"});
  h.bus->Publish(Topics::kParamWrite, Bus::Param{"token", "tok-secret"});
  // Both writes have to reach the store before the next request reads them, so the bus is drained
  // first.
  ASSERT_TRUE(h.bus->waitForDeliveries(20s));
  // A gRPC ClientContext serves a single call, so the second request needs a new one.
  grpc::ClientContext context;
  updater_agent::OTAConnectionSettings settings;
  ASSERT_TRUE(h.stub->GetOTAConnectionSettings(&context, empty, &settings).ok());
  EXPECT_EQ(settings.login(), "agent-7");
  EXPECT_EQ(settings.password(), "tok-secret");
}

// Both cases run without a store. The refused caller gets PERMISSION_DENIED and not a timeout, so
// the account check does not depend on the store answering. The admitted caller gets as far as
// waiting, and the error names the topic that stayed silent.
TEST(UpdateServer, AccessSettingsFailures) {
  struct Case {
    const char* name;
    bool allowed;
    grpc::StatusCode code;
    const char* message;
  };
  const Case cases[] = {
      {"another account", false, grpc::StatusCode::PERMISSION_DENIED, "доступ запрещён"},
      {"silent store", true, grpc::StatusCode::DEADLINE_EXCEEDED, "app.app.param.response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerOptions options;
    // The flag is copied into the callable, so the server does not reach back to the loop
    // variable.
    options.peerCheck = [allowed = c.allowed](const std::string&, int) { return allowed; };
    // Each case gets its own server; the one before has already stopped, as its Harness was
    // destroyed at the end of the iteration.
    Harness h("updater_ota_fail", std::move(options), false);
    grpc::ClientContext context;
    google::protobuf::Empty empty;
    updater_agent::OTAConnectionSettings settings;
    const auto status = h.stub->GetOTAConnectionSettings(&context, empty, &settings);
    EXPECT_EQ(status.error_code(), c.code);
    EXPECT_NE(status.error_message().find(c.message), std::string::npos) << status.error_message();
    EXPECT_EQ(settings.password(), "");
  }
}

// Leaves peerCheck unset, so the server applies its default check. Client and server are one
// process and therefore one account, and the call is admitted.
TEST(UpdateServer, TheRealAccountCheckLetsThisProcessIn) {
  Harness h("updater_ota_real");
  grpc::ClientContext context;
  google::protobuf::Empty empty;
  updater_agent::OTAConnectionSettings settings;
  EXPECT_TRUE(h.stub->GetOTAConnectionSettings(&context, empty, &settings).ok());
}

// Gives peerOwner hand-written tables in the layout of /proc/net/tcp and tcp6. The caller's row
// has the peer as its local address and the server's port as its remote one; the uid column of
// that row is the answer.
TEST(PeerAccount, TheOwnerComesFromTheClientsEndOfTheConnection) {
  const auto folder = Plix10::Services::Testing::freshTestFolder("peer_tables");
  {
    std::ofstream tcp(folder / "tcp");
    // Before the client's end: a closed socket waiting out its time
    // (shown as user 0) and another account's socket on the same local
    // port towards another server; neither is the caller.
    tcp << "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        << "   0: 0100007F:D431 0100007F:13C5 06 00000000:00000000 03:00000000 00000000     0        0 0\n"
        << "   1: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000     7        0 4\n"
        << "   2: 0100007F:13C5 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 1\n"
        << "   3: 0100007F:D431 0100007F:13C5 01 00000000:00000000 00:00000000 00000000  1000        0 2\n"
        << "   4: 0200007F:D433 0100007F:13C5 01 00000000:00000000 00:00000000 00000000  1002        0 5\n";
    std::ofstream tcp6(folder / "tcp6");
    tcp6 << "  sl  local_address rem_address st tx_queue rx_queue tr tm->when retrnsmt uid timeout inode\n"
         << "   0: 00000000000000000000000001000000:D432 00000000000000000000000001000000:13C5 01 "
            "00000000:00000000 00:00000000 00000000  1001        0 3\n"
         << "   1: 0000000000000000FFFF00000100007F:D434 0000000000000000FFFF00000100007F:13C5 01 "
            "00000000:00000000 00:00000000 00000000  1003        0 6\n";
  }
  struct Case {
    const char* peer;
    // The uid of the matching row, or -1 when no row can be tied to the peer.
    long owner;
  };
  const Case cases[] = {
      {"ipv4:127.0.0.1:54321", 1000}, {"ipv6:[::1]:54322", 1001},
      {"ipv4:127.0.0.2:54323", 1002}, {"ipv4:127.0.0.1:54323", -1},  // the port is another address's
      {"ipv4:127.0.0.1:54324", 1003},                                // an IPv6 client through the mapped address
      {"ipv4:127.0.0.1:54325", -1},   {"ipv4:127.0.0.1:99999", -1},
      {"unix:/tmp/socket", -1},       {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(peerOwner(c.peer, 0x13C5, folder.string()), c.owner) << c.peer;
}

using UpdateServerAccountDeathTest = ::testing::Test;

// The child starts the server as root, changes to uid 65534 and only then connects, so the default
// check sees a client of another account.
TEST(UpdateServerAccountDeathTest, AClientUnderAnotherAccountIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client under another account";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries the result out of the child: 7 for the refusal with its exact text, 1
  // for any other outcome of the call, 3 when the account could not be changed. _Exit leaves at
  // once, without running the Harness destructor. The account change stays in the child, so later
  // tests keep theirs.
  EXPECT_EXIT(
      {
        Harness h("updater_ota_other_account");
        // The server keeps the account it started under; the client's
        // connection is made after the whole process has moved on.
        if (setresuid(65534, 65534, 65534) != 0) std::_Exit(3);
        auto stub = updater_agent::UpdateService::NewStub(grpc::CreateChannel(
            "127.0.0.1:" + std::to_string(h.server->boundPort()), grpc::InsecureChannelCredentials()));
        grpc::ClientContext context;
        google::protobuf::Empty empty;
        updater_agent::OTAConnectionSettings settings;
        const auto status = stub->GetOTAConnectionSettings(&context, empty, &settings);
        std::_Exit(status.error_code() == grpc::StatusCode::PERMISSION_DENIED &&
                           status.error_message() == "доступ запрещён"
                       ? 7
                       : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(UpdateServer, FailuresTravelAsStatuses) {
  using Plix10::Services::newError;
  using Plix10::Services::wrapError;
  // The deadline error is recognised even when wrapped, and the message keeps both parts, the
  // outer text first.
  const auto expired = statusOf(
      wrapError("таймаут ожидания ответа в app.app.param.response", Plix10::Services::contextDeadlineExceeded()));
  EXPECT_EQ(expired.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  EXPECT_EQ(expired.error_message(), "таймаут ожидания ответа в app.app.param.response: context deadline exceeded");
  // An error with no special meaning becomes UNKNOWN with its text unchanged.
  const auto other = statusOf(newError("topic app.app.param.response doesn't exist"));
  EXPECT_EQ(other.error_code(), grpc::StatusCode::UNKNOWN);
  EXPECT_EQ(other.error_message(), "topic app.app.param.response doesn't exist");
}

TEST(UpdateServer, PingEchoesTheIdTowardsTheUpdater) {
  Harness h("updater_ping", allowAll());
  grpc::ClientContext context;
  auto stream = h.stub->Ping(&context);
  // Covers both ends of the 64-bit range. Each write is answered before the next one, so replies
  // pair with requests by order.
  for (uint64_t id : {uint64_t{0}, uint64_t{42}, UINT64_MAX}) {
    updater_agent::PingMessage out;
    out.set_id(id);
    out.set_ping_direction(updater_agent::AGENT_TO_UPDATER);
    ASSERT_TRUE(stream->Write(out));
    updater_agent::PingMessage in;
    ASSERT_TRUE(stream->Read(&in));
    EXPECT_EQ(in.id(), id);
    EXPECT_EQ(in.ping_direction(), updater_agent::UPDATER_TO_AGENT);
  }
  // Closes the client's half of the stream; the server's handler can then finish, and Finish()
  // returns its status.
  stream->WritesDone();
  EXPECT_TRUE(stream->Finish().ok());
}

// Cancelling ctx starts a graceful stop: the stream already open goes on until the client ends it,
// and only then does Start() return.
TEST(UpdateServer, StoppingWaitsForTheOpenPingStream) {
  Harness h("updater_stop", allowAll());
  grpc::ClientContext context;
  auto stream = h.stub->Ping(&context);
  updater_agent::PingMessage ping;
  ping.set_id(1);
  ASSERT_TRUE(stream->Write(ping));
  // The first round trip proves that the server has taken up the stream; cancelling earlier could
  // catch a call it had not yet accepted.
  ASSERT_TRUE(stream->Read(&ping));

  h.ctx.cancel();
  bool stopping = false;
  // Waits up to about 20 s for the line that announces the stop, since the server's thread reacts
  // to the cancel in its own time.
  for (int i = 0; i < 4000 && !stopping; ++i) {
    stopping = h.logged("останавливаем gRPC-сервер сервиса обновлений");
    if (!stopping) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(stopping);
  // The running stream is still served while the stop waits for it.
  ping.set_id(2);
  ASSERT_TRUE(stream->Write(ping));
  ASSERT_TRUE(stream->Read(&ping));
  EXPECT_EQ(ping.id(), 2u);
  EXPECT_FALSE(h.logged("gRPC-сервер сервиса обновлений остановлен"));
  stream->WritesDone();
  EXPECT_TRUE(stream->Finish().ok());
  // Once the thread has ended, the closing line must already be in the log, so the check after it
  // cannot come too early. The Harness destructor then finds nothing to join.
  h.serving.join();
  EXPECT_TRUE(h.logged("gRPC-сервер сервиса обновлений остановлен"));
}

TEST(UpdateServer, TheOtherCallsAreNotImplemented) {
  Harness h("updater_unimplemented", allowAll());
  grpc::ClientContext context;
  google::protobuf::Empty empty;
  updater_agent::Error error;
  const auto status = h.stub->StopRequest(&context, empty, &error);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_EQ(status.error_message(), "method StopRequest not implemented");
}

// The first check shows that portBusy does notice this server, which gives the second, negative
// check its meaning.
TEST(UpdateServer, ListensOnTheLoopbackOnly) {
  Harness h("updater_loopback", allowAll());
  EXPECT_TRUE(portBusy("127.0.0.1", h.server->boundPort()));
  // Another address of this machine has the port free: a server on
  // every interface would hold it there too.
  EXPECT_FALSE(portBusy("127.0.0.2", h.server->boundPort()));
}

using UpdateServerDeathTest = ::testing::Test;

// A second server is started on a port already held by the first; its Start() must end the process
// with code 1 and the reason on standard error.
TEST(UpdateServerDeathTest, ABusyPortEndsTheProcess) {
  // The child runs the test afresh rather than forking gRPC's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Harness h("updater_busy", allowAll());
  // The child repeats the test from its beginning, so there h is the child's own server and taken
  // is that server's port.
  const int taken = h.server->boundPort();
  EXPECT_EXIT(
      {
        auto folder = Plix10::Services::Testing::freshTestFolder("updater_busy_child");
        auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder, folder, folder);
        auto cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders), folder / "config.yml",
                                     {folders, Plix10::Services::systemTime(), nullptr, folder / ".env"});
        auto settings = cnf->GetSettings();
        settings.NOXUPort = taken;
        cnf->UpdateSettings(settings);
        auto log = std::make_shared<Logging::Logger>();
        Server second(Plix10::Services::Context::withCancel({}), h.bus, cnf, log);
        second.Start();
      },
      ::testing::ExitedWithCode(1), "Ошибка настройки grpc-сервера: .*address already in use");
}

}  // namespace
}  // namespace Nox::Server::Updater
