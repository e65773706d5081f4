// The scripts' global `Plix`: the driver's operations as natives that call
// the C interface back on the same handle, every constant of the C interface
// (its own properties: read-only, not enumerable, not configurable), and
// the builders of script results.
#pragma once

#include <cstddef>

#include <duktape.h>

namespace Plix10::Scripts {

// Engine code: call inside a protected call. `handle` is the C handle the
// natives call; it must outlive the heap.
void createPlixObject(duk_context* context, void* handle, bool withDeviceSettings);

// How many constants the object gets from the C header (IGNORE_IF_EMPTY aside).
size_t plixHeaderConstantCount();

}  // namespace Plix10::Scripts
