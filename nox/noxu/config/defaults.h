// Built-in values of a new configuration.
#pragma once

#include <chrono>

namespace Nox::Noxu::Config {

// The update server's base address, a build setting.
const char* defaultOtaUrl();

inline constexpr std::chrono::minutes kDefaultPollingInterval{5};
inline constexpr int64_t kDefaultAgentPort = 5051;

}  // namespace Nox::Noxu::Config
