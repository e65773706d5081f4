// Opening and closing an application's session, and its keep-alive pings.
#pragma once

#include <memory>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/server/grpc/software/stream_limiter.h"
#include "nox/proto/unimplemented_servers.h"
#include "services/platform/random.h"

namespace Nox::Server::Software {

// Carries no per-session state of its own: its fields are shared pointers to the bus, the logger,
// the random source and the limiter, each of which may be shared with other owners.
class SessionHandler : public Nox::Proto::UnimplementedSessionServiceServer {
 public:
  // The default limiter is created anew for each handler, so a handler built without one counts
  // apart from everything else. To bound pings together with other streams, pass the same limiter
  // to both.
  SessionHandler(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<const Logging::Logger> log,
                 std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom(),
                 std::shared_ptr<StreamLimiter> streams = StreamLimiter::create());

  grpc::Status Connect(grpc::ServerContext* context, const software_agent::SoftwareInfo* request,
                       software_agent::SessionInfo* answer) override;
  grpc::Status Disconnect(grpc::ServerContext* context, const Empty* request, Empty* answer) override;
  // The synchronous gRPC interface keeps a server thread in this call until it returns.
  grpc::Status Ping(grpc::ServerContext* context, grpc::ServerReaderWriter<Empty, Empty>* stream) override;

 private:
  // Who holds a ping stream, from the session it names.
  StreamLimiter::Caller callerOf(const grpc::ServerContext& context);

  std::shared_ptr<Bus::EventBus> eb_;
  std::shared_ptr<const Logging::Logger> log_;
  std::shared_ptr<Plix10::Services::RandomSource> random_;
  std::shared_ptr<StreamLimiter> streams_;
};

}  // namespace Nox::Server::Software
