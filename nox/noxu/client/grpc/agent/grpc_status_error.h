// A failed gRPC call as an error value: its status code, message and the
// serialised status details, which the agent may fill with a coded error.
#pragma once

#include <string>

#include <grpcpp/support/status.h>

#include "services/platform/error.h"

namespace Nox::Noxu::Agent {

class GrpcStatusError : public Plix10::Services::ErrorValue {
 public:
  explicit GrpcStatusError(const grpc::Status& status)
      : code(status.error_code()), message(status.error_message()), details(status.error_details()) {}
  // "rpc error: code = Unavailable desc = ..."
  std::string text() const override;

  const int code;
  const std::string message;
  const std::string details;
};

// No error for OK, else the status as an error value.
Plix10::Services::Error statusError(const grpc::Status& status);

}  // namespace Nox::Noxu::Agent
