/*
 * Turns a failure of the agent link into a coded error: a gRPC status error has its details bytes
 * read as a google.rpc.Status and searched for a coded error's JSON, and a predefined error stands
 * in otherwise.
 */
#include "nox/noxu/client/grpc/agent/parse_error.h"

#include <google/protobuf/wrappers.pb.h>

#include "google/rpc/status.pb.h"
#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/client/grpc/agent/grpc_status_error.h"

namespace Nox::Noxu::Agent {

using CommonErrors::CustomError;

std::shared_ptr<const CustomError> parseError(const Plix10::Services::Error& failure) {
  if (const auto status = Plix10::Services::errorAs<GrpcStatusError>(failure)) {
    google::rpc::Status details;
    if (!status->details.empty() && details.ParseFromString(status->details)) {
      for (const auto& detail : details.details()) {
        google::protobuf::StringValue text;
        // Details of other types are passed over, so a string value behind them still counts.
        if (!detail.Is<google::protobuf::StringValue>() || !detail.UnpackTo(&text)) continue;
        // The first string value decides; one that does not hold a
        // coded error says nothing more than a bare status.
        auto coded = CommonErrors::customErrorFromJson(text.value());
        if (coded.ok()) return std::make_shared<const CustomError>(coded->Code, coded->Message);
        break;
      }
    }
    return CommonErrors::ErrAgentGrpcUnknown();
  }
  // A copy, so that the parameter never lands on the object ErrUnknown returned.
  auto unknown = std::make_shared<CustomError>(*CommonErrors::ErrUnknown());
  unknown->setPrm(Plix10::Services::errorText(failure));
  return unknown;
}

}  // namespace Nox::Noxu::Agent
