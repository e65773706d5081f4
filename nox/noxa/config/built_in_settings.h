// Values the agent is built with: the platform's broker and registration
// addresses and the storage key text. They are build settings, so that an
// installation for another platform needs no change of code; the
// environment overrides each of them.
#pragma once

#include <string>

namespace Nox::Config {

std::string builtInMqttUrl();
std::string builtInRegistrationUrl();
std::string builtInStorageKey();

inline constexpr const char* kProductName = "NOXA";
inline constexpr const char* kFormatVersion = "1.1.0";

}  // namespace Nox::Config
