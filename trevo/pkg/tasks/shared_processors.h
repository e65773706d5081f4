// The processors of the task engine's shared method names, registered when
// a service starts. The test methods behave as their names say; the
// methods this version does not carry fail their task, so that a block
// stops as its rules say rather than run on after a step that never
// happened. "QG_stop", "QG_start" and "QG_restart" are the update
// service's own and are registered by it.
#pragma once

#include <string>
#include <vector>

namespace Trevo::Tasks {

// The shared names this version answers "not supported".
const std::vector<std::string>& unsupportedSharedMethods();

void registerSharedTaskProcessors();

}  // namespace Trevo::Tasks
