// The host's interfaces are declarations only; this unit keeps the folder a
// library of its own, so that what includes it names it as a dependency.
#include "addin1c/nativeapi/addin_def_base.h"
#include "addin1c/nativeapi/component_base.h"
#include "addin1c/nativeapi/memory_manager.h"
