/*
 * Runs the gRPC server for applications from the first bind to the graceful stop. Start() blocks
 * its caller for all that time: it repeats listen() while the port is taken, subscribes to the
 * cloud's configurations, makes the bound port known, waits for the context to end and then shuts
 * down. wildcardPortBusy() decides whether a failed attempt is worth repeating. The registry links
 * the task handler's streams with the pushes, and one limiter serves both the task and the session
 * handler. boundPort_, guarded by mutex_, tells other threads whether the server listens.
 */
#include "nox/noxa/server/grpc/software/gateway_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include <grpcpp/resource_quota.h>

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "services/platform/go_format.h"

namespace Nox::Server::Software {

namespace Topics = Bus::Topics;

// Tells a taken port from other causes of a failed start by binding a throwaway socket to the same
// wildcard address. It never listens, and the port is free again when the probe is closed.
bool wildcardPortBusy(int port) {
  // IPv6 with IPv4 mapped, as the server listens; IPv4 alone where the
  // machine has no IPv6.
  int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
  int result = -1;
  if (probe >= 0) {
    const int off = 0;
    // With SO_REUSEADDR, on Linux, old connections in TIME_WAIT do not make the port look busy,
    // while a socket listening on it still does.
    const int on = 1;
    ::setsockopt(probe, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    result = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Without a socket nothing can be learned; false makes Start() give up instead of retrying.
    if (probe < 0) return false;
    const int on = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    result = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  // errno is read before close(), which may overwrite it, and only after a failed bind, since
  // success leaves an old value there.
  const bool busy = result != 0 && errno == EADDRINUSE;
  ::close(probe);
  return busy;
}

Server::Server(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<Config::IConfig> cnf,
               std::shared_ptr<const Logging::Logger> log, GatewayOptions options)
    : eb_(std::move(eb)),
      log_(std::move(log)),
      options_(std::move(options)),
      port_(static_cast<int>(cnf->GetSettings().NOXAPort)),
      limiter_(StreamLimiter::create(options_.streamLimits)),
      push_(std::make_shared<ConfigPush>(eb_, log_, registry_, options_.random, options_.handOffLimit)),
      authHandler_(std::make_unique<AuthorizationHandler>(eb_, log_, options_.random)),
      taskHandler_(std::make_unique<TaskHandler>(eb_, log_, registry_, limiter_)),
      sessionHandler_(std::make_unique<SessionHandler>(eb_, log_, options_.random, limiter_)),
      monitorHandler_(std::make_unique<MonitoringHandler>(log_)) {}

Server::~Server() = default;

int Server::boundPort() const {
  std::lock_guard lock(mutex_);
  return boundPort_;
}

bool Server::waitListening(std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked before the first wait, so a server that already listens is seen at
  // once; false means the deadline passed with boundPort_ still 0.
  return listeningChanged_.wait_for(lock, deadline, [&] { return boundPort_ != 0; });
}

void Server::setBoundPort(int port) {
  std::lock_guard lock(mutex_);
  boundPort_ = port;
  listeningChanged_.notify_all();
}

// Builds a new server for each attempt; the handlers are registered by raw pointer and stay owned
// by this object, so they must outlive the server returned.
std::unique_ptr<grpc::Server> Server::listen(int& selected) {
  grpc::ServerBuilder builder;
  builder.RegisterService(authHandler_.get());
  builder.RegisterService(taskHandler_.get());
  builder.RegisterService(sessionHandler_.get());
  builder.RegisterService(monitorHandler_.get());
  // Otherwise a second agent on the same port would start silently.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  grpc::ResourceQuota quota("noxa-gateway");
  quota.SetMaxThreads(options_.maxThreads);
  builder.SetResourceQuota(quota);
  // Stays 0 unless the port is bound. When port_ is 0 the system picks a free port, and selected
  // is the only place that tells which.
  selected = 0;
  builder.AddListeningPort("[::]:" + std::to_string(port_), grpc::InsecureServerCredentials(), &selected);
  auto server = builder.BuildAndStart();
  if (!server || selected == 0) return nullptr;
  return server;
}

void Server::Start(const Plix10::Services::Context& ctx) {
  const std::string address = ":" + std::to_string(port_);
  int selected = 0;
  std::unique_ptr<grpc::Server> server;
  // listen() does not say why it failed, so the probe is asked after each failure; anything but a
  // taken port ends Start() without another attempt.
  for (int attempt = 1; !(server = listen(selected)); ++attempt) {
    if (!wildcardPortBusy(port_)) {
      log_->Fatal().msgf("Ошибка настройки grpc-сервера: listen tcp %s: cannot listen", address.c_str());
      return;
    }
    const auto delay = Helpers::RetryTimeout(attempt);
    if (auto entry = log_->Warn(); entry.enabled())
      entry.msgf("Порт %s занят. Попытка %d через %s...", address.c_str(), attempt,
                 Plix10::Services::formatDuration(delay).c_str());
    // A stop while the port is still busy ends the wait: the agent's
    // shutdown must not hang behind a retry of up to an hour.
    if (!options_.time->sleep(delay, ctx)) {
      log_->Info().msg("Получен сигнал завершения, останавливаем gRPC-сервер приложений...");
      log_->Info().msg("gRPC-сервер приложений остановлен");
      return;
    }
  }
  if (auto entry = log_->Info(); entry.enabled()) entry.msgf("Сервер приложений запущен :%d", selected);
  // Taken before the server says it listens, so that whoever waited for
  // that finds pushes handled too.
  auto push = push_;
  // The callback holds its own reference to the ConfigPush and does not touch this object. An
  // envelope carrying another type is ignored.
  auto subscription = eb_->subscribeRaw(Topics::kCloudAppConfigWrite.Name, false, [push](const Bus::Envelope& e) {
    if (const auto* config = std::any_cast<Bus::Config>(&e.value)) push->handle(*config);
  });
  setBoundPort(selected);

  // Declared outside the block so that it outlives watch, whose callback refers to it. Start()
  // stays here until the context is done.
  std::promise<void> ended;
  {
    auto watch = ctx.onDone([&] { ended.set_value(); });
    ended.get_future().wait();
  }
  log_->Info().msg("Получен сигнал завершения, останавливаем gRPC-сервер приложений...");
  // Dropped before the shutdown, so that configurations arriving during the grace period are not
  // handed to streams about to end.
  if (subscription) (void)eb_->unsubscribeRaw(Topics::kCloudAppConfigWrite.Name, *subscription);
  // Graceful: no new calls; those running get the grace to end, then
  // are cancelled (an open task stream's sending loop sees that).
  server->Shutdown(std::chrono::system_clock::now() + options_.stopGrace);
  // Returns once the calls have ended, so the port is reported as 0 only when no handler is
  // running any more.
  server->Wait();
  log_->Debug().msg("gRPC-сервер приложений перестал обслуживать новые соединения");
  setBoundPort(0);
  log_->Info().msg("gRPC-сервер приложений остановлен");
}

// Takes the same path as a configuration from the bus, but on the caller's thread, which may wait
// for room in full queues.
void Server::handleConfigSend(const Bus::Config& config) { push_->handle(config); }

}  // namespace Nox::Server::Software
