// The package formats the machine can install, by package manager.
#pragma once

#include <map>
#include <string>

namespace Nox::Noxu::Helpers {

// Manager name to package format. winget -> "exe" is always there, and it
// is the only entry the update logic reads. Nothing is run to find the
// others here: their probes need the Windows command interpreter.
std::map<std::string, std::string> DetectPackageManagers();

}  // namespace Nox::Noxu::Helpers
