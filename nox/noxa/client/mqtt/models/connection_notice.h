// The notices that tell the platform which applications connected to the
// agent or left it, with the machine's operating system, and the
// platform's answer to them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/platform/error.h"

namespace Nox::Mqtt::Models {

struct ApplicationConnectionInit {
  std::string AppUID;  // "appuid"
  std::string Name;
  std::string Vendor;
  std::string Version;
  std::string OsFamily;
  std::string OsVersion;
  std::string OsBuildNumber;
  std::string OsDistro;
  std::string DevicePlatform;
  std::string DeviceArch;
  std::string DeviceModel;  // left out when empty
};

// {"params":{"applications":[...],"agent":{"version"},"device":{"timezone"}},"external_id"}
struct AppConnectionInitRequest {
  std::vector<ApplicationConnectionInit> Applications;
  std::string AgentVersion;
  std::string DeviceTimezone;
  std::string ExternalID;
};

struct ConnectionResult {
  std::string AppUID;
  std::string Error;
};

struct AppConnectionInitResponse {
  std::vector<ConnectionResult> Result;
  std::string Error;
  std::string ExternalID;
};

std::string toJson(const AppConnectionInitRequest& request);
Plix10::Services::Result<AppConnectionInitResponse> appConnectionInitResponseFromJson(std::string_view json);

// Reads the application fields shared with the update push.
class FieldReader;
void readApplicationFields(FieldReader& reader, ApplicationConnectionInit& application);

}  // namespace Nox::Mqtt::Models
