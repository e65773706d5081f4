// The running program's file and its SHA-256, as every Trevo service
// reports them in its version records (executable_hash).
#pragma once

#include "services/platform/error.h"

#include <filesystem>
#include <string>

namespace Trevo::Gui {

// The full path of the running program.
std::filesystem::path programPath();
// SHA-256 of the file as 64 lower-case hexadecimal digits.
Plix10::Services::Result<std::string> fileHash(const std::filesystem::path& file);

}  // namespace Trevo::Gui
