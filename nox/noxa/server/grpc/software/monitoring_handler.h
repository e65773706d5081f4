// Two notices from the applications that the agent only logs.
#pragma once

#include <memory>

#include "nox/noxa/logger/logger.h"
#include "nox/proto/unimplemented_servers.h"

namespace Nox::Server::Software {

class MonitoringHandler : public Nox::Proto::UnimplementedMonitoringServiceServer {
 public:
  explicit MonitoringHandler(std::shared_ptr<const Logging::Logger> log) : log_(std::move(log)) {}

  grpc::Status SendError(grpc::ServerContext* context, const software_agent::Error* request, Empty* answer) override;
  grpc::Status ConfigurationManualChangedNotification(grpc::ServerContext* context,
                                                      const software_agent::Configuration* request,
                                                      Empty* answer) override;

 private:
  std::shared_ptr<const Logging::Logger> log_;
};

}  // namespace Nox::Server::Software
