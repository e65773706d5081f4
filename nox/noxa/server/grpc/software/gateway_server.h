// The gateway business applications reach the agent through: sessions,
// authorisation and registration, task streams and monitoring notices, on
// TCP port noxa_port of every interface (IPv4 and IPv6), in plaintext, as
// the applications on the local network speak it. It also pushes the
// configurations the cloud sends for an application down that
// application's task streams.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <grpcpp/grpcpp.h>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/server/grpc/software/authorization_handler.h"
#include "nox/noxa/server/grpc/software/config_push.h"
#include "nox/noxa/server/grpc/software/monitoring_handler.h"
#include "nox/noxa/server/grpc/software/session_handler.h"
#include "nox/noxa/server/grpc/software/stream_limiter.h"
#include "nox/noxa/server/grpc/software/stream_registry.h"
#include "nox/noxa/server/grpc/software/task_handler.h"
#include "services/platform/context.h"
#include "services/platform/random.h"
#include "services/platform/time_source.h"

namespace Nox::Server::Software {

struct GatewayOptions {
  // The sleeper of the retries on a busy port.
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  // Session tokens and the task ids of configuration pushes.
  std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom();
  std::chrono::steady_clock::duration handOffLimit = ConfigPush::kHandOffLimit;
  // How long a stop waits for the calls in progress before it cancels
  // them: applications hold their task streams open for good, and the
  // agent's stop must not wait for them to leave.
  std::chrono::milliseconds stopGrace = std::chrono::seconds(10);
  // Open pings and task streams, by caller and in all.
  StreamLimiter::Limits streamLimits;
  // The server's threads: every open stream holds one, and the unary
  // calls get the rest; a call that finds none is answered
  // RESOURCE_EXHAUSTED by the library.
  int maxThreads = static_cast<int>(StreamLimiter::Limits{}.total) + 32;
};

class Server {
 public:
  // The port is read from the settings here, once.
  Server(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<Config::IConfig> cnf,
         std::shared_ptr<const Logging::Logger> log, GatewayOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens (retrying while the port is busy), serves, takes the cloud's
  // configuration pushes, and returns once ctx has ended and the server
  // has stopped gracefully: no new calls, and those in progress, open task
  // streams included, given the stop grace to end before they are
  // cancelled. A listening failure other than a busy port ends the
  // process. Called once.
  void Start(const Plix10::Services::Context& ctx);

  // The handler of "cloud.app.config.write".
  void handleConfigSend(const Bus::Config& config);

  // For tests and tools: the port bound (0 while not listening), a wait
  // (real time) until listening, and the connected task streams.
  int boundPort() const;
  bool waitListening(std::chrono::milliseconds deadline) const;
  const StreamRegistry& streams() const { return *registry_; }
  const StreamLimiter& limiter() const { return *limiter_; }

 private:
  // One attempt to listen; null when the port could not be bound.
  std::unique_ptr<grpc::Server> listen(int& selected);
  void setBoundPort(int port);

  std::shared_ptr<Bus::EventBus> eb_;
  std::shared_ptr<const Logging::Logger> log_;
  GatewayOptions options_;
  const int port_;
  std::shared_ptr<StreamRegistry> registry_ = std::make_shared<StreamRegistry>();
  std::shared_ptr<StreamLimiter> limiter_;
  std::shared_ptr<ConfigPush> push_;
  std::unique_ptr<AuthorizationHandler> authHandler_;
  std::unique_ptr<TaskHandler> taskHandler_;
  std::unique_ptr<SessionHandler> sessionHandler_;
  std::unique_ptr<MonitoringHandler> monitorHandler_;

  mutable std::mutex mutex_;
  mutable std::condition_variable listeningChanged_;
  int boundPort_ = 0;
};

// Whether a bind of the port on every interface fails because the port is
// taken: the library does not say why a listening port could not be added.
bool wildcardPortBusy(int port);

}  // namespace Nox::Server::Software
