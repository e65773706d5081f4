// The agent link's failures as coded errors: a coded error the agent sent
// in the status details keeps its code; every other failure gets a fixed one.
#pragma once

#include <memory>

#include "nox/commonerrors/custom_error.h"

namespace Nox::Noxu::Agent {

// A gRPC status whose first string-value detail holds a coded error's JSON:
// that coded error (code and message). A status without one: 1001. Any
// other failure: 1002 with the failure's text as parameter.
std::shared_ptr<const CommonErrors::CustomError> parseError(const Plix10::Services::Error& failure);

}  // namespace Nox::Noxu::Agent
