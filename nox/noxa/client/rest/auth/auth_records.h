// The registration server's wire records. Bodies are JSON objects with the
// members in the order given; on reading, unknown members are ignored and
// missing ones keep their zero value.
#pragma once

#include <cstdint>
#include <string>

#include "services/platform/error.h"

namespace Nox::Auth {

struct CredsNewRequest {
  std::string AUID;
  std::string Secret;
  std::string Version;
  std::string AgentSessionID;
};

struct CredsUpdateRequest {
  std::string AUID;
  std::string Secret;
  std::string AgentSessionID;
};

struct TimeoutRequest {
  std::string AUID;
};

struct TimeoutResponse {
  int64_t ConnectionTTL = 0;
  std::string MqttURL;
  int64_t NextConnection = 0;
  int64_t NextTimeoutUpdate = 0;
};

struct CredsUpdateResponse {
  std::string Token;
  TimeoutResponse Timeouts;
};

struct CredsNewResponse {
  std::string AUID;
  CredsUpdateResponse Creds;
};

struct ErrorResponse {
  int64_t ErrorCode = 0;
  std::string ErrorDescription;
};

std::string encode(const CredsNewRequest& request);
std::string encode(const CredsUpdateRequest& request);
std::string encode(const TimeoutRequest& request);

// The request with its identifiers and secret masked, for the log.
std::string maskedForLog(const CredsNewRequest& request);
std::string maskedForLog(const CredsUpdateRequest& request);
std::string maskedForLog(const TimeoutRequest& request);

Plix10::Services::Result<CredsNewResponse> decodeCredsNewResponse(const std::string& body);
Plix10::Services::Result<CredsUpdateResponse> decodeCredsUpdateResponse(const std::string& body);
Plix10::Services::Result<TimeoutResponse> decodeTimeoutResponse(const std::string& body);
Plix10::Services::Result<ErrorResponse> decodeErrorResponse(const std::string& body);

}  // namespace Nox::Auth
