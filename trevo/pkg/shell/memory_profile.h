// The memory profile a service saves before it restarts itself. A heap
// profile has no equal here, so the process's memory status is written.
#pragma once

#include <filesystem>
#include <string>

#include "services/platform/time_source.h"

namespace Trevo::Shell {

// Writes /proc/self/status into "<log folder>/pprof/<type>_pprof_<YYYYMMDD>_<HHMMSS>_<n>",
// n the first of 0..99 whose file does not exist (nothing when all exist).
// Answers the file written, or an empty path.
std::filesystem::path SaveMemoryProfile(
    const std::string& serviceType, const std::filesystem::path& logFolder,
    const std::shared_ptr<Plix10::Services::TimeSource>& time = Plix10::Services::systemTime(),
    const std::filesystem::path& statusFile = "/proc/self/status");

}  // namespace Trevo::Shell
