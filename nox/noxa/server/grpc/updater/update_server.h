// The agent's server for its update service on the same machine: who the
// agent is, the update server's access settings, and a ping stream that
// tells the update service the agent is alive. It listens on the loopback
// only and reaches the storage through the bus alone.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include <grpcpp/grpcpp.h>
#include <json/value.h>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/server/grpc/updater/peer_account.h"
#include "nox/proto/unimplemented_servers.h"
#include "services/platform/context.h"
#include "services/platform/folders.h"

namespace Nox::Server::Updater {

inline constexpr const char* kAgentServiceName = "nox-agent";

struct ServerOptions {
  PeerAccountCheck peerCheck = sameAccountCheck();
  std::function<Plix10::Services::Result<std::filesystem::path>()> executablePath;
  std::shared_ptr<Plix10::Services::Folders> folders = Plix10::Services::environmentFolders();
};

class Server : public Nox::Proto::UnimplementedUpdateServiceServer {
 public:
  Server(Plix10::Services::Context ctx, std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<Config::IConfig> cnf,
         std::shared_ptr<const Logging::Logger> log, ServerOptions options = {});

  // Listens, serves, and returns once the context has ended and the
  // server has stopped. A port that cannot be opened ends the process.
  void Start();

  // The port actually bound (0 until listening), for tests and tools.
  int boundPort() const { return boundPort_.load(); }
  bool listening() const { return boundPort_.load() != 0; }

  grpc::Status GetAgentInfo(grpc::ServerContext*, const Empty*, updater_agent::SoftwareInfo*) override;
  grpc::Status GetOTAConnectionSettings(grpc::ServerContext*, const Empty*,
                                        updater_agent::OTAConnectionSettings*) override;
  grpc::Status Ping(grpc::ServerContext*,
                    grpc::ServerReaderWriter<updater_agent::PingMessage, updater_agent::PingMessage>*) override;

 private:
  Plix10::Services::Result<Json::Value> getParamFromStorage(const std::string& key);

  Plix10::Services::Context ctx_;
  std::shared_ptr<Bus::EventBus> eb_;
  std::shared_ptr<Config::IConfig> cnf_;
  std::shared_ptr<const Logging::Logger> log_;
  ServerOptions options_;
  std::atomic<int> boundPort_{0};
};

// The status a failure travels as: a status stays itself, an expired
// deadline becomes DEADLINE_EXCEEDED, anything else UNKNOWN.
grpc::Status statusOf(const Plix10::Services::Error& error);

// The serving address; the port is busy when a plain bind of it fails so.
bool portBusy(const std::string& host, int port);

}  // namespace Nox::Server::Updater
