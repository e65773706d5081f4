// Whether a program of a given executable file name runs on the machine, so
// that an installer is never started twice.
#pragma once

#include <string>

#include "services/platform/error.h"
#include "services/platform/process_list.h"

namespace Nox::Noxu::Helpers {

// True when a running process's executable file name equals the name. An
// empty process list is an error: something that runs this check always
// shows in it.
Plix10::Services::Result<bool> CheckUtilityIsRunning(
    const std::string& fileName,
    const Plix10::Services::ProcessList& processes = *Plix10::Services::systemProcessList());

}  // namespace Nox::Noxu::Helpers
