// Reads one system property by running the platform's property tool
// directly (no shell), with the name as its own argument.
#pragma once

#include <optional>
#include <string>

namespace Plix10::Utils {

// Names are made of [A-Za-z0-9._-] only; anything else is refused.
bool isValidPropertyName(const std::string& name);

// The tool's standard output; nullopt when the name is refused or the tool
// cannot be started.
std::optional<std::string> runPropertyTool(const std::string& toolPath, const std::string& name);

}  // namespace Plix10::Utils
