// The update service's version and its program file.
#pragma once

#include "trevo/pkg/shell/program_file.h"

namespace Trevo::Updater {

inline constexpr const char* kServiceVersion = "1.1.1";

using Trevo::Shell::fileHash;
using Trevo::Shell::programHash;
using Trevo::Shell::programPath;

}  // namespace Trevo::Updater
