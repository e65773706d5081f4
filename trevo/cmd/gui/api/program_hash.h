// The running program's file and its SHA-256 (executable_hash).
#pragma once

#include <filesystem>

#include "trevo/pkg/shell/program_file.h"

namespace Trevo::Gui {

using Trevo::Shell::fileHash;

// The full path of the running program, empty when it cannot be read.
inline std::filesystem::path programPath() {
  auto path = Trevo::Shell::programPath();
  return path ? *path : std::filesystem::path();
}

}  // namespace Trevo::Gui
