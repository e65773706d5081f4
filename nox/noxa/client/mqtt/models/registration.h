// Registration and verification of applications with the platform: the
// requests the agent sends and the answers it receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/platform/error.h"

namespace Nox::Mqtt::Models {

struct ApplicationReg {
  std::string TemporaryID;  // "temporary_id"
  std::string Name;
  std::string Vendor;
  std::string Version;
};

// {"params":{"applications":[...]}}
struct AppRegRequest {
  std::vector<ApplicationReg> Applications;
};

struct RegResult {
  std::string TemporaryID;  // "temporary_id"
  std::string ID;           // "id", left out when empty
  std::string Error;        // "error", left out when empty
};

struct AppRegResponse {
  std::vector<RegResult> Result;
  std::string Error;
};

struct ApplicationVerify {
  std::string ID;
  std::string Secret;
};

struct AppVerifyRequest {
  std::vector<ApplicationVerify> Applications;
};

struct VerifyResult {
  std::string AppUID;  // "application"
  std::string Error;
};

struct AppVerifyResponse {
  std::vector<VerifyResult> Result;
  std::string Error;
};

std::string toJson(const AppRegRequest& request);
std::string toJson(const AppVerifyRequest& request);
std::string toJson(const AppRegResponse& response);
std::string toJson(const AppVerifyResponse& response);
Plix10::Services::Result<AppRegResponse> appRegResponseFromJson(std::string_view json);
Plix10::Services::Result<AppVerifyResponse> appVerifyResponseFromJson(std::string_view json);

}  // namespace Nox::Mqtt::Models
