// Settings from the environment: the NOXU_* variables, with ".env" filling
// in those the environment does not set.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "nox/noxu/config/settings.h"
#include "services/platform/error.h"

namespace Nox::Noxu::Config {

// Reads the variables of a ".env" file (KEY=VALUE lines, "#" comments, an
// optional "export ", single or double quotes) into the environment;
// variables already set keep their values. A missing or unreadable file
// changes nothing.
void loadDotEnv(const std::filesystem::path& path);

// A variable's value, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup processEnvironment();

// The settings with every set NOXU_* variable applied, or the first
// variable that does not parse (then none of them applies).
Plix10::Services::Result<Settings> applyEnvironment(const Settings& settings, const EnvironmentLookup& lookup);

// strconv-style booleans: 1, t, T, TRUE, true, True and their false forms.
std::optional<bool> parseBoolText(const std::string& text);

}  // namespace Nox::Noxu::Config
