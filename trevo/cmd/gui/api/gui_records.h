// The records of the web-GUI API and their JSON forms (member order as the
// browser application reads them).
#pragma once

#include <optional>
#include <string>

#include "services/platform/error.h"
#include "trevo/pkg/clients/local_api_records.h"

namespace Trevo::Gui {

struct ApiVersions {
  std::optional<Clients::ApiVersion> qas, qu, qg;
};

struct ApiInfo {
  std::string uuid;
  std::string hwid;
  std::string login;
  bool isAuthorized = false;
};

struct ServiceInformations {
  Clients::ServiceInformation qas, qu, qg;
};

struct ApiPingResult {
  std::string status;
  std::string errorText;
};

struct LoginResult {
  std::string result;
  std::string errorText;
};

struct ApiConfig {
  std::string serverUrl;
  std::optional<std::string> defaultServerUrl;
};

std::string encode(const ApiVersions& record);
std::string encode(const ApiInfo& record);
std::string encode(const ServiceInformations& record);
std::string encode(const ApiPingResult& record);
std::string encode(const LoginResult& record);
std::string encode(const ApiConfig& record);

// A sibling's task page passed on: the page's and the tasks' known members,
// in the sibling's order; anything else is dropped.
Plix10::Services::Result<std::string> reencodeTaskPage(const std::string& json);

}  // namespace Trevo::Gui
