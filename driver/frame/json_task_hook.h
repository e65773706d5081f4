// The JSON task layer sits above the C interface (its tasks call exported
// functions), far above the base device that carries processJson and
// validateJson for every device. The layer binds its runner here when the
// library loads; until then both operations answer error 11, as an operation
// of a layer that is not part of the build does.
#pragma once

#include <cstddef>

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter {

// The longest JSON task text the driver takes, in characters. A receipt of
// ten thousand items is about two million; the task layer needs a few
// kilobytes of memory per item, so a longer text is refused before it is
// read, and its log line shows no value.
inline constexpr size_t kMaxJsonTaskTextLength = 4u * 1024u * 1024u;

enum class JsonTaskMode { Process, Validate };

// Runs the JSON task text of the input list on the handle; throws
// Utils::Exception, possibly after writing results to the output list.
using JsonTaskRunner = void (*)(void* handle, const Utils::Properties& in, Utils::Properties& out, JsonTaskMode mode);

void setJsonTaskRunner(JsonTaskRunner runner);
JsonTaskRunner jsonTaskRunner();

}  // namespace Plix10::FiscalPrinter
