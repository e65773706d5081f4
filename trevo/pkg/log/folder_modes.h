// The modes of what the Trevo services create, whatever the process's
// umask: folders 0755 (data, logs, settings; the private files in them are
// owner-only themselves) and logs and their archives 0600 (they hold the
// callers' addresses, logins and task outcomes).
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace Trevo::Log {

inline constexpr mode_t kFolderMode = 0755;
inline constexpr mode_t kLogFileMode = 0600;

// Creates folder and its missing parents, each made with exactly mode; a
// folder that exists keeps its mode. True when folder is a folder at the end.
bool makeFolders(const std::filesystem::path& folder, mode_t mode = kFolderMode);

// Opens path for appending, created with exactly mode when missing (an
// existing file keeps its mode); -1 on failure.
int openForAppend(const std::filesystem::path& path, mode_t mode = kLogFileMode);

}  // namespace Trevo::Log
