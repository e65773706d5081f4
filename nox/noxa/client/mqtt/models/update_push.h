// An update package the platform pushes for an application.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nox/noxa/client/mqtt/models/connection_notice.h"
#include "services/platform/error.h"

namespace Nox::Mqtt::Models {

struct UpdatePackage {
  std::string Version;
  std::string Description;
  bool IsFull = false;  // "is_full"
  std::string Meta;     // a JSON object's text; empty when absent or null
  std::string Instr;    // raw JSON; empty when absent
};

// The application fields at its own level, then the package.
struct AppUpdateParams : ApplicationConnectionInit {
  UpdatePackage Package;    // "update_package"
  std::string OperationID;  // "operation_id"
};

struct AppUpdateResponse {
  // Empty when the push carried null or no params.
  std::optional<AppUpdateParams> Params;
  std::string ExternalID;
};

Plix10::Services::Result<AppUpdateResponse> appUpdateResponseFromJson(std::string_view json);

}  // namespace Nox::Mqtt::Models
