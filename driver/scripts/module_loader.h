// The module loader: a global `require` with the semantics of the engine's
// former CommonJS extension (relative ids resolved against the requiring
// module, ids climbing above the root or holding empty terms refused,
// `module` and `exports`, the per-heap cache `Duktape.modLoaded`, one call of
// `Duktape.modSearch` per id and heap, the returned text compiled as a module
// function with the id as its file name), and the driver's search hook.
#pragma once

#include <string>

#include <duktape.h>

namespace Plix10::Scripts {

// Installs `require`, `Duktape.modLoaded` and `Duktape.modSearch`, and keeps
// the scripts folder for the search. Engine code: call it inside a protected
// call; it raises engine errors.
void installModuleLoader(duk_context* context, const char* scriptsFolder);

// The scripts folder kept by installModuleLoader (UTF-8).
std::string scriptsFolderOf(duk_context* context);

}  // namespace Plix10::Scripts
