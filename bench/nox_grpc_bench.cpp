// The agent's gRPC servers over loopback: the update service's ping echo,
// the applications' session ping echo, and Connect, Authenticate and
// Disconnect as one round trip with the store on a real LMDB file, and a
// configuration push from the bus to an application's open task stream.
#include <algorithm>
#include <thread>

#include <benchmark/benchmark.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/server/grpc/software/gateway_server.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "nox/noxa/server/grpc/updater/update_server.h"
#include "nox/noxa/storage/storage.h"
#include "services/testkit/test_folder.h"

namespace {

using namespace std::chrono_literals;
using namespace Nox;
namespace Topics = Bus::Topics;

// One agent for the whole process: an event bus, a store and two gRPC servers, each server on its
// own thread, plus client stubs connected to them. The constructor needs its order: the settings
// are written before anything reads the ports, the application service subscribes before a server
// can put work on the bus, and a stub is made only once its server's port is known.
struct Agent {
  Agent() {
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(folder, folder, folder);
    cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders), folder / "config.yml",
                            {folders, Plix10::Services::systemTime(), nullptr, folder / ".env"});
    auto settings = cnf->GetSettings();
    // Port 0 lets the system pick a free port, so the real numbers are known only after binding
    // and are read back through boundPort().
    settings.NOXUPort = 0;
    settings.NOXAPort = 0;
    cnf->UpdateSettings(settings);
    log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withDisablePrint()});
    log->SetLevel(3);
    bus = Bus::NewEventBus(log);
    st = *Storage::NewBoltStorage((folder / "storage.db").string(), {"sessions", "tasks"});
    st->SetSecretKey(cnf->GetSettings().Storage.Key);
    app = std::make_shared<App::ServiceApp>(cnf, st, log);
    app->subscribe(bus);

    Server::Updater::ServerOptions options;
    options.peerCheck = [](const std::string&, int) { return true; };
    updater = std::make_shared<Server::Updater::Server>(ctx, bus, cnf, log, options);
    // Start() gets its own thread, which the destructor joins. The loop below polls every
    // millisecond, so boundPort() is not read before the server is listening.
    serving = std::thread([this] { updater->Start(); });
    while (!updater->listening()) std::this_thread::sleep_for(1ms);
    updaterStub = updater_agent::UpdateService::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(updater->boundPort()), grpc::InsecureChannelCredentials()));

    gateway = std::make_unique<Server::Software::Server>(bus, cnf, log);
    gatewayServing = std::thread([this] { gateway->Start(ctx); });
    gateway->waitListening(20s);
    // The authorization, session and task stubs share this one channel; the update service has its
    // own.
    auto channel =
        grpc::CreateChannel("127.0.0.1:" + std::to_string(gateway->boundPort()), grpc::InsecureChannelCredentials());
    authStub = software_agent::AuthorizationService::NewStub(channel);
    sessionStub = software_agent::SessionService::NewStub(channel);
    taskStub = software_agent::TaskService::NewStub(channel);
  }
  ~Agent() {
    // Cancelling has to come before the joins: the context is what both Start() calls were given
    // to end on, and a join would otherwise wait for a server that nobody has told to stop.
    // Joining is also required because destroying a joinable std::thread terminates the process.
    ctx.cancel();
    gatewayServing.join();
    serving.join();
    // Gives deliveries still in progress up to 20 seconds while the store and the application
    // service exist; the members are destroyed only after this body.
    bus->waitForDeliveries(20s);
  }

  // Declared first because members are initialised in declaration order and the constructor builds
  // the configuration, the .env path and the database path from it.
  std::filesystem::path folder = Plix10::Services::Testing::freshTestFolder("nox_grpc_bench");
  std::shared_ptr<Config::IConfig> cnf;
  std::shared_ptr<Logging::Logger> log;
  std::shared_ptr<Bus::EventBus> bus;
  std::shared_ptr<Storage::IStorage> st;
  std::shared_ptr<App::ServiceApp> app;
  Plix10::Services::Context ctx = Plix10::Services::Context::withCancel({});
  std::shared_ptr<Server::Updater::Server> updater;
  std::thread serving;
  std::unique_ptr<updater_agent::UpdateService::Stub> updaterStub;
  std::unique_ptr<Server::Software::Server> gateway;
  std::thread gatewayServing;
  std::unique_ptr<software_agent::AuthorizationService::Stub> authStub;
  std::unique_ptr<software_agent::SessionService::Stub> sessionStub;
  std::unique_ptr<software_agent::TaskService::Stub> taskStub;
};

// Median and 99th percentile of the iterations' own times, in microseconds.
class Latencies {
 public:
  void add(std::chrono::steady_clock::duration taken) {
    samples_.push_back(std::chrono::duration<double, std::micro>(taken).count());
  }
  // Call once after the loop; it sorts the samples in place. With no samples the counters are left
  // unset.
  void report(benchmark::State& state) {
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    state.counters["p50_us"] = samples_[samples_.size() / 2];
    // Integer arithmetic picks the rank: 200 samples give index 198, 100 give index 99, the
    // largest, and a single sample gives index 0.
    state.counters["p99_us"] = samples_[std::min(samples_.size() - 1, samples_.size() * 99 / 100)];
  }

 private:
  std::vector<double> samples_;
};

// Built on the first call and shared by all benchmarks here, so the start-up cost falls outside
// the timed loops, while stored applications carry over from one benchmark to the next. It is torn
// down at process exit.
Agent& agent() {
  static Agent instance;
  return instance;
}

void UpdaterPingEcho(benchmark::State& state) {
  grpc::ClientContext context;
  // One stream serves all iterations, so the samples hold message round trips and not the cost of
  // opening a call.
  auto stream = agent().updaterStub->Ping(&context);
  updater_agent::PingMessage ping;
  Latencies latencies;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    stream->Write(ping);
    // Reading before the next write keeps a single message in flight. The reply overwrites ping
    // and is what the next iteration sends.
    stream->Read(&ping);
    latencies.add(std::chrono::steady_clock::now() - start);
  }
  latencies.report(state);
  // Half-closes the stream so the server sees the end of input; Finish() then waits for the final
  // status.
  stream->WritesDone();
  (void)stream->Finish();
}
BENCHMARK(UpdaterPingEcho)->Unit(benchmark::kMicrosecond);

void SessionPingEcho(benchmark::State& state) {
  grpc::ClientContext context;
  auto stream = agent().sessionStub->Ping(&context);
  // Empty has no fields, so the time is that of the transport and the handler, without payload
  // encoding.
  google::protobuf::Empty message;
  Latencies latencies;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    stream->Write(message);
    stream->Read(&message);
    latencies.add(std::chrono::steady_clock::now() - start);
  }
  latencies.report(state);
  stream->WritesDone();
  (void)stream->Finish();
}
BENCHMARK(SessionPingEcho)->Unit(benchmark::kMicrosecond);

void ConnectAuthenticateDisconnect(benchmark::State& state) {
  auto& a = agent();
  // Stored before the loop so that Authenticate can find the instance "benchapp" of software
  // "shop", the same two values the requests below send.
  Bus::BusinessApp stored{"", "benchapp", "uid-bench", "shop", false, "1.0", {}};
  (void)a.bus->CallWithResponse<Bus::BusinessApp, bool>(
      Topics::kAppWrite, Topics::kWriteDone, [&](const std::string&) { return stored; }, 3s);
  Latencies latencies;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    software_agent::SessionInfo session;
    {
      // A gRPC client context serves one call only, hence a fresh one in each block. The session
      // ID from Connect's reply links the three calls.
      grpc::ClientContext context;
      software_agent::SoftwareInfo info;
      info.set_software_uid("shop");
      info.set_software_version("1.0");
      (void)a.sessionStub->Connect(&context, info, &session);
    }
    {
      grpc::ClientContext context;
      Server::Software::setSessionID(context, session.id());
      software_agent::AuthenticationRequest request;
      request.set_software_instance_id("benchapp");
      software_agent::AuthenticationResponse response;
      if (!a.authStub->Authenticate(&context, request, &response).ok()) state.SkipWithError("Authenticate failed");
    }
    {
      grpc::ClientContext context;
      Server::Software::setSessionID(context, session.id());
      google::protobuf::Empty empty;
      (void)a.sessionStub->Disconnect(&context, empty, &empty);
    }
    latencies.add(std::chrono::steady_clock::now() - start);
  }
  latencies.report(state);
}
BENCHMARK(ConnectAuthenticateDisconnect)->Unit(benchmark::kMicrosecond);

// From the cloud link's publication to the request read off the stream:
// the application lookup, the task's storing and the hand-off.
void ConfigPushToStream(benchmark::State& state) {
  auto& a = agent();
  software_agent::SessionInfo session;
  {
    grpc::ClientContext context;
    software_agent::SoftwareInfo info;
    (void)a.sessionStub->Connect(&context, info, &session);
  }
  // Ties "uid-push" to the session just opened, which is how a push addressed to that application
  // can reach this session's stream.
  Bus::BusinessApp stored{session.id(), "pushapp", "uid-push", "shop", true, "1.0", {}};
  (void)a.bus->CallWithResponse<Bus::BusinessApp, bool>(
      Topics::kAppWrite, Topics::kWriteDone, [&](const std::string&) { return stored; }, 3s);
  grpc::ClientContext context;
  Server::Software::setSessionID(context, session.id());
  auto stream = a.taskStub->TaskRequests(&context);
  // The stream registers on the server's side some time after the client opens it; publishing
  // earlier could find no stream to hand the task to.
  if (!a.gateway->streams().waitForSize(1, 20s)) {
    state.SkipWithError("the task stream did not open");
    return;
  }
  Bus::Config push;
  // Matches the record's "uid-push", not its name "pushapp".
  push.AppID = "uid-push";
  push.TaskID = "cloud-task";
  push.Config = R"({"settings":{"x":1}})";
  Latencies latencies;
  software_agent::TaskRequest request;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    a.bus->Publish(Topics::kCloudAppConfigWrite, push);
    // Blocks until the pushed task arrives, so each publication is consumed before the next one.
    if (!stream->Read(&request)) state.SkipWithError("the stream ended");
    latencies.add(std::chrono::steady_clock::now() - start);
  }
  latencies.report(state);
  // A graceful stop waits for open streams.
  context.TryCancel();
  (void)stream->Finish();
  // The library may run this function again with more iterations; waiting for zero keeps the old
  // stream from satisfying the next run's wait for one.
  a.gateway->streams().waitForSize(0, 20s);
}
BENCHMARK(ConfigPushToStream)->Unit(benchmark::kMicrosecond);

}  // namespace
