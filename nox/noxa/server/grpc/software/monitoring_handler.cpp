#include "nox/noxa/server/grpc/software/monitoring_handler.h"

namespace Nox::Server::Software {

grpc::Status MonitoringHandler::SendError(grpc::ServerContext*, const software_agent::Error* request, Empty*) {
  if (auto entry = log_->Error(); entry.enabled())
    entry.msgf("SendError: [%s] %s (code=%u)", request->module().c_str(), request->message().c_str(), request->code());
  return grpc::Status::OK;
}

grpc::Status MonitoringHandler::ConfigurationManualChangedNotification(grpc::ServerContext*,
                                                                       const software_agent::Configuration* request,
                                                                       Empty*) {
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Manual config change: %s", request->configuration().c_str());
  return grpc::Status::OK;
}

}  // namespace Nox::Server::Software
