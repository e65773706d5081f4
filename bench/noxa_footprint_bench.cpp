// The built agent's footprint: resident memory and thread count of an idle
// noxa (no reachable platform), then again after 100 business-application
// sessions were opened and closed and 1,000 bus requests were answered
// (the update service's agent information, read from the store). Started
// as a child process with its own folders and ports; needs administrator
// rights, as the program's start from a terminal does.
#include <signal.h>

#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include "nox/noxa/client/mqtt/test_broker.h"
#include "nox/noxa/cmd/child_program.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "nox/proto/software_agent.grpc.pb.h"
#include "nox/proto/updater_agent.grpc.pb.h"
#include "services/testkit/test_folder.h"

namespace {

using namespace std::chrono_literals;
using Nox::Mqtt::Testing::freeLoopbackPort;
using Nox::Mqtt::Testing::portAccepts;

struct Footprint {
  double residentMiB = 0;
  int threads = 0;
};

Footprint footprintOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Footprint figures;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0)
      figures.residentMiB = std::stod(line.substr(6)) / 1024.0;
    else if (line.rfind("Threads:", 0) == 0)
      figures.threads = std::stoi(line.substr(8));
  }
  return figures;
}

class Agent {
 public:
  Agent() {
    noxa.set("NOXA_PORT", std::to_string(gatewayPort));
    noxa.set("NOXU_PORT", std::to_string(updaterPort));
    noxa.set("NOX_MQTT_HOST", "mqtt://127.0.0.1");
    noxa.set("NOX_MQTT_PORT", std::to_string(freeLoopbackPort()));
    noxa.set("NOX_REG_HOST", "https://127.0.0.1:" + std::to_string(freeLoopbackPort()));
    noxa.set("NOXA_LOG_LEVEL", "error");
    noxa.start();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  }
  ~Agent() {
    noxa.signal(SIGTERM);
    (void)noxa.wait();
  }
  bool running() const { return portAccepts(gatewayPort) && portAccepts(updaterPort); }
  pid_t pid() const { return noxa.pid(); }

  int gatewayPort = freeLoopbackPort();
  int updaterPort = freeLoopbackPort();
  Nox::Agent::Testing::ChildProgram noxa{NOXA_PROGRAM,
                                         Plix10::Services::Testing::freshTestFolder("noxa_footprint_bench")};
};

void NoxaFootprint(benchmark::State& state) {
  Agent agent;
  if (!agent.running()) {
    state.SkipWithError("the agent did not start (it needs administrator rights)");
    return;
  }
  // Idle: the components started and the platform client retrying.
  std::this_thread::sleep_for(3s);
  const Footprint idle = footprintOf(agent.pid());

  int failed = 0;
  for (auto _ : state) {
    // The clients' channels close before the second measure.
    auto gateway =
        grpc::CreateChannel("127.0.0.1:" + std::to_string(agent.gatewayPort), grpc::InsecureChannelCredentials());
    auto sessions = software_agent::SessionService::NewStub(gateway);
    auto authorisation = software_agent::AuthorizationService::NewStub(gateway);
    auto updater = updater_agent::UpdateService::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(agent.updaterPort), grpc::InsecureChannelCredentials()));
    for (int i = 0; i < 100; ++i) {
      software_agent::SessionInfo session;
      {
        grpc::ClientContext context;
        software_agent::SoftwareInfo info;
        info.set_software_uid("shop-" + std::to_string(i));
        info.set_software_version("1.0");
        failed += !sessions->Connect(&context, info, &session).ok();
      }
      {
        grpc::ClientContext context;
        Nox::Server::Software::setSessionID(context, session.id());
        software_agent::AuthenticationRequest request;
        request.set_software_instance_id("instance-" + std::to_string(i));
        software_agent::AuthenticationResponse response;
        (void)authorisation->Authenticate(&context, request, &response);
      }
      grpc::ClientContext context;
      Nox::Server::Software::setSessionID(context, session.id());
      google::protobuf::Empty empty;
      (void)sessions->Disconnect(&context, empty, &empty);
    }
    for (int i = 0; i < 1000; ++i) {
      grpc::ClientContext context;
      google::protobuf::Empty empty;
      updater_agent::SoftwareInfo info;
      failed += !updater->GetAgentInfo(&context, empty, &info).ok();
    }
  }
  // The work's own threads and buffers have had their time to go.
  std::this_thread::sleep_for(3s);
  const Footprint after = footprintOf(agent.pid());
  state.counters["idle_rss_MiB"] = idle.residentMiB;
  state.counters["idle_threads"] = idle.threads;
  state.counters["after_rss_MiB"] = after.residentMiB;
  state.counters["after_threads"] = after.threads;
  state.counters["failed_calls"] = failed;
}
BENCHMARK(NoxaFootprint)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
