/*
 * Wraps a gRPC status as a shared error value, while an OK status gives the empty error that
 * callers read as success.
 */
#include "nox/noxu/client/grpc/agent/grpc_status_error.h"

#include "services/platform/go_format.h"

namespace Nox::Noxu::Agent {

std::string GrpcStatusError::text() const { return Plix10::Services::grpcStatusText(code, message); }

Plix10::Services::Error statusError(const grpc::Status& status) {
  if (status.ok()) return {};
  return std::make_shared<GrpcStatusError>(status);
}

}  // namespace Nox::Noxu::Agent
