// The records of the Trevo local APIs and their JSON forms (member order as
// the services write them). The future Trevo agent answers the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/platform/error.h"
#include "trevo/pkg/tasks/storage.h"

namespace Plix10::Services {
class JsonWriter;
}

namespace Trevo::Clients {

// A JSON value written member by member, so that texts inside get the
// writer's escaping (jsoncpp orders members by name, as Go writes maps).
void writeJsonValue(Plix10::Services::JsonWriter& out, const Json::Value& value);

struct ApiError {
  std::string errorText;
};

// AgentVersion carries the driver's version; UpdaterVersion and GuiVersion
// do not (driverVersion stays empty and is not written).
struct ServiceVersion {
  std::string serviceVersion;
  std::optional<std::string> driverVersion;
  std::string executablePath;
  std::string executableHash;
};

struct ApiVersion {
  std::string serviceVersion;
  std::string executableHash;
};

struct ServiceInformation {
  std::string serviceVersion;
  std::string executableHash;
  std::string cloudConnectionErr;
  std::string lastTaskErr;
  bool failStatus = false;
};

// JSON answers: HTML-sensitive characters escaped, a closing line feed.
std::string encode(const ApiError& record);
std::string encode(const ServiceVersion& record);
std::string encode(const ApiVersion& record);
std::string encode(const ServiceInformation& record);
std::string encode(const Tasks::ApiTasks& record);

// Reading what a sibling answered; unknown members are ignored, members of
// the wrong kind are an error.
Plix10::Services::Result<ApiError> decodeApiError(std::string_view json);
Plix10::Services::Result<ServiceVersion> decodeServiceVersion(std::string_view json);
Plix10::Services::Result<ApiVersion> decodeApiVersion(std::string_view json);
Plix10::Services::Result<ServiceInformation> decodeServiceInformation(std::string_view json);

}  // namespace Trevo::Clients
