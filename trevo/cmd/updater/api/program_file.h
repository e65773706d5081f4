// The running program's file and its SHA-256, which the local API and the
// cloud statistics show so that the cloud can tell which build runs.
#pragma once

#include "services/platform/error.h"

#include <filesystem>
#include <string>

namespace Trevo::Updater {

inline constexpr const char* kServiceVersion = "1.1.1";

// The full path of the running program (/proc/self/exe).
Plix10::Services::Result<std::filesystem::path> programPath();
// SHA-256 of the file as 64 lower-case hexadecimal digits.
Plix10::Services::Result<std::string> fileHash(const std::filesystem::path& path);
// fileHash of programPath.
Plix10::Services::Result<std::string> programHash();

}  // namespace Trevo::Updater
