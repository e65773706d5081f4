// Whether the scripts of a heap may have given an object a finalizer. A
// collection is the only time the engine runs script code on its own, and
// only a finalizer is run then; a renewal that knows none can exist skips the
// full collection it would otherwise need to keep an ending environment's
// finalizers out of the next one.
#pragma once

#include <duktape.h>

namespace Plix10::Utils {

// Puts in place, in the global environment `context` runs in, a
// `Duktape.fin` that sets `*registered` whenever it is asked to set a
// finalizer, then does what the engine's own does. Scripts have no other way
// to set one; C code of the driver sets none. `registered` must outlive the
// heap (finalizers run while it is destroyed). Runs as a safe call.
duk_ret_t watchFinalizers(duk_context* context, void* registered);

}  // namespace Plix10::Utils
