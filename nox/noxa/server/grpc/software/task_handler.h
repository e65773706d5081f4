// The task service: a long-lived stream per session down which the agent
// hands tasks to an application and up which the application reports their
// states, and the hand-back of a task the application put off.
#pragma once

#include <chrono>
#include <memory>

#include <grpcpp/support/byte_buffer.h>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/bus/records.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/server/grpc/software/stream_limiter.h"
#include "nox/noxa/server/grpc/software/stream_registry.h"
#include "nox/proto/unimplemented_servers.h"

namespace Nox::Server::Software {

class TaskHandler : public Nox::Proto::UnimplementedTaskServiceServer {
 public:
  // How often a sending loop with nothing to send asks whether its call
  // has ended: the synchronous API gives no other sign.
  static constexpr std::chrono::milliseconds kEndPollPeriod{50};

  // The task stream carries its messages undecoded: the typed stream reads
  // a message that does not decode as the client's end, and such a read
  // error must be told from the end.
  using RawStream = grpc::ServerReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>;

  TaskHandler(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<const Logging::Logger> log,
              std::shared_ptr<StreamRegistry> registry = std::make_shared<StreamRegistry>(),
              std::shared_ptr<StreamLimiter> streams = StreamLimiter::create());

  // Serves the stream in place of the generated typed method, which stays
  // unused.
  using Nox::Proto::UnimplementedTaskServiceServer::TaskRequests;
  grpc::Status TaskRequests(grpc::ServerContext* context, RawStream* stream);
  grpc::Status PendingTaskRequest(grpc::ServerContext* context, const Empty* request, Empty* answer) override;

  const std::shared_ptr<StreamRegistry>& registry() const { return registry_; }

 private:
  grpc::Status sendLoop(grpc::ServerContext& context, RawStream& stream, ClientSession& client, const std::string& sid);
  void receiveLoop(RawStream& stream, const ClientSession& client, const std::string& sid);
  void handleResponse(const software_agent::TaskResponse& response, const ClientSession& client,
                      const std::string& sid);
  // Files the put-off task again at the end of the queue.
  void refile(const Bus::PendingTask& entry);
  // The cloud's id of the application the instance is; empty when the
  // store does not know it or does not answer.
  std::string cloudIdOf(const std::string& instance);

  std::shared_ptr<Bus::EventBus> eb_;
  std::shared_ptr<const Logging::Logger> log_;
  std::shared_ptr<StreamRegistry> registry_;
  std::shared_ptr<StreamLimiter> streams_;
};

}  // namespace Nox::Server::Software
