// The update service's client of the agent's UpdateService: the agent's
// version, its credentials for the update server, and the watchdog.
#pragma once

#include <memory>
#include <string>

#include <grpcpp/channel.h>

#include "nox/commonerrors/custom_error.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxu/client/grpc/agent/monitoring.h"
#include "services/platform/context.h"
#include "updater_agent.grpc.pb.h"

namespace Nox::Noxu::Agent {

// Plaintext gRPC to "host:port", made without waiting for the agent: a
// missing agent shows only in the calls. An address that cannot name an
// agent (no host, a port outside 1-65535) is refused.
Plix10::Services::Result<std::shared_ptr<grpc::Channel>> setupConnection(const std::string& address);

// A failed call answers its coded error (parseError).
template <class T>
using AgentResult = Plix10::Services::Result<T>;

class Client {
 public:
  Client(std::shared_ptr<grpc::Channel> channel, const Logging::Logger& log, MonitoringSettings settings = {},
         MonitoringSeams seams = {});
  // Over a stub made elsewhere (tests).
  Client(std::shared_ptr<updater_agent::UpdateService::StubInterface> stub, const Logging::Logger& log,
         MonitoringSettings settings = {}, MonitoringSeams seams = {});

  AgentResult<updater_agent::SoftwareInfo> GetInfo(const Plix10::Services::Context& context);
  AgentResult<updater_agent::OTAConnectionSettings> GetOTAConnectionSettings(const Plix10::Services::Context& context);

  Plix10::Services::Error StartMonitoring();
  void StopMonitoring();

  Monitoring& monitoring() { return *agentMonitoring_; }

 private:
  const Logging::Logger& log_;
  std::shared_ptr<updater_agent::UpdateService::StubInterface> client_;
  std::unique_ptr<Monitoring> agentMonitoring_;
};

// How the credentials are written to the log: address, port and login;
// the password only as a mask.
std::string describeConnectionSettings(const updater_agent::OTAConnectionSettings& settings);

}  // namespace Nox::Noxu::Agent
