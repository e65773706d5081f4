/*
 * Answers with the same one-entry map on each call.
 */
#include "nox/noxu/helpers/package_managers.h"

namespace Nox::Noxu::Helpers {

std::map<std::string, std::string> DetectPackageManagers() { return {{"winget", "exe"}}; }

}  // namespace Nox::Noxu::Helpers
