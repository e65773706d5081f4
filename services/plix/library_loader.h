// Finding, loading and binding the driver library for one driver object.
// The library is never unloaded; a second load of the same file returns the
// module the system already holds.
#pragma once

#include <string>

#include "services/plix/function_table.h"
#include "services/plix/loader_system.h"

namespace Plix10::Services::Plix {

// An empty path searches: the running program's folder, then the driver's
// installation (PLIX10_INSTALL_DIR/lib) or the system's library search.
// Missing exports leave null slots and are no error.
Result<FunctionTable> loadLibrary(const std::string& path);

// One load: a folder means the library inside it. Only the bare file name
// goes to the system's search; any other path must exist and be absolute,
// as a relative one would be taken from whatever the current folder is.
Result<LoadedModule> doLoadLibrary(const std::string& path);

std::string getLibPath();

}  // namespace Plix10::Services::Plix
