// The agent's small shared services: the retry back-off, time and zone
// texts, the administrator check, the two service error loggers, the fixed
// folders and the check-or-create of a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "nox/noxa/logger/logger.h"
#include "services/platform/admin_check.h"
#include "services/platform/folders.h"
#include "services/platform/time_source.h"

namespace Nox::Helpers {

// 5 s for attempt 0 and below; 5 s × (720^(1/5))^attempt, truncated to
// nanoseconds; 3600 s once that exceeds an hour (attempt 5 on).
std::chrono::nanoseconds RetryTimeout(int attempt);

// The current local time truncated to whole seconds.
std::chrono::system_clock::time_point GetCurrentTimeSec(
    Plix10::Services::TimeSource& time = *Plix10::Services::systemTime());
// The local zone's current UTC offset as "+03:00".
std::string GetLocalTimezone(Plix10::Services::TimeSource& time = *Plix10::Services::systemTime());
std::string timezoneText(int offsetSeconds);

Plix10::Services::Result<bool> HasAdminPrivileges(
    const Plix10::Services::AdminCheck& check = *Plix10::Services::systemAdminCheck());

void HandleServiceControlError(const Plix10::Services::Error& error, const Logging::Logger& logger);
void HandleRunError(const Plix10::Services::Error& error, const Logging::Logger& logger);

// The common data folder, then "NOX", then "Agent"; and its "log" (neither
// is created here).
std::filesystem::path GetConfigDir(const Plix10::Services::Folders& folders = *Plix10::Services::environmentFolders());
std::filesystem::path GetLogDir(const Plix10::Services::Folders& folders = *Plix10::Services::environmentFolders());

// The running program's path with symbolic links resolved.
Plix10::Services::Result<std::filesystem::path> GetExecutablePath();

// Makes the file's folder (0750) and the empty file (0600) when missing.
// True only when folder and file both existed already, so that a caller
// reads only a file that may hold something.
Plix10::Services::Result<bool> CheckOrCreateFile(const std::filesystem::path& path);

}  // namespace Nox::Helpers
