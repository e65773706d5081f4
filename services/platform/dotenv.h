// The ".env" file of a service program's working folder: lines that assign
// values to names, put into the environment unless the name is set there
// already, so that a deployment's environment always wins over the file.
// Both endpoint programs read it through this one loader.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/platform/error.h"

namespace Plix10::Services {

// The assignments of a ".env" text in order: "NAME=value", "NAME: value",
// an optional "export " in front, values in single quotes (as written) or
// double quotes (\n, \r, \t, \", \\ and \$ escaped), unquoted values without
// surrounding blanks and without a " #" comment. Blank lines and lines
// starting with "#" are skipped. A line that assigns nothing refuses the
// whole text, so that a half-read file never sets half of its values.
Result<std::vector<std::pair<std::string, std::string>>> parseDotEnv(std::string_view text);

// Reads the file and sets each name that the environment does not hold yet.
// A missing or refused file sets nothing and returns the error.
Error loadDotEnv(const std::filesystem::path& path = ".env");

}  // namespace Plix10::Services
