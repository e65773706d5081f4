#include "nox/noxa/server/grpc/software/monitoring_handler.h"

#include "nox/noxa/server/grpc/software/field_limits.h"

namespace Nox::Server::Software {

grpc::Status MonitoringHandler::SendError(grpc::ServerContext*, const software_agent::Error* request, Empty*) {
  if (auto entry = log_->Error(); entry.enabled())
    entry.msgf("SendError: [%s] %s (code=%u)", LoggedText(request->module()).c_str(),
               LoggedText(request->message()).c_str(), request->code());
  return grpc::Status::OK;
}

grpc::Status MonitoringHandler::ConfigurationManualChangedNotification(grpc::ServerContext*,
                                                                       const software_agent::Configuration* request,
                                                                       Empty*) {
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Manual config change: %s", LoggedText(request->configuration()).c_str());
  return grpc::Status::OK;
}

}  // namespace Nox::Server::Software
