// The predefined coded errors of the two endpoint programs. Each is one
// shared, unchangeable value: a component returns it as it is, or extends it
// with a cause, or sets a parameter on its own copy.
#pragma once

#include <span>

#include "nox/commonerrors/custom_error.h"

namespace Nox::CommonErrors {

using SharedError = std::shared_ptr<const CustomError>;

struct PredefinedError {
  const char* name;
  int code;
  const char* message;
};

// The update service's table, in code order.
std::span<const PredefinedError> updateServiceErrors();
// The agent's table, in code order.
std::span<const PredefinedError> agentErrors();

// The update service (noxu).
const SharedError& ErrServerUnavailable();  // 3
const SharedError& ErrConfigMissing();      // 4
const SharedError& ErrBadData();            // 8
const SharedError& ErrUnexpectedStatus();   // 9
const SharedError& ErrAgentGrpcUnknown();   // 1001
const SharedError& ErrUnknown();            // 1002
const SharedError& ErrUtilityRunning();     // 5004
const SharedError& ErrServiceStopped();     // 5005

// The agent (noxa).
const SharedError& ErrBadDataAgent();  // 1004
const SharedError& ErrStatistics();    // 1005

}  // namespace Nox::CommonErrors
