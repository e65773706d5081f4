// The global constructor `Result`, in which task functions and library code
// return their outcome: error code, description, result and events.
#pragma once

#include <duktape.h>

namespace Plix10::Scripts {

// Defines the global `Result` with its prototype defaults. Engine code: call
// it inside a protected call.
void createResultObject(duk_context* context);

}  // namespace Plix10::Scripts
