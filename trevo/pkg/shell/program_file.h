// The running program's file and its SHA-256, which every Trevo service shows
// in its version records and cloud statistics (executable_hash) so that the
// cloud can tell which build runs.
#pragma once

#include <filesystem>
#include <string>

#include "services/platform/error.h"

namespace Trevo::Shell {

// The full path of the running program (/proc/self/exe).
Plix10::Services::Result<std::filesystem::path> programPath();
// SHA-256 of the file as 64 lower-case hexadecimal digits.
Plix10::Services::Result<std::string> fileHash(const std::filesystem::path& path);
// fileHash of programPath.
Plix10::Services::Result<std::string> programHash();

}  // namespace Trevo::Shell
