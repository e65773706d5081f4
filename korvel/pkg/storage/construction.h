// Making the storage at a program's start: the database file is created
// where missing, the previous server's data taken over once, an older
// file brought up to the current version, compacted, and the devices
// trimmed to five live ones. Every failure stops the program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "korvel/pkg/storage/sqlite3_storage.h"
#include "services/platform/folders.h"

namespace Korvel::Storage {

// The version written when the "version" row is missing or unreadable.
inline constexpr int CurrentSchemaVersion = 4;
// The version after the last upgrade step.
inline constexpr int LatestSchemaVersion = 7;
// Live devices that survive each start.
inline constexpr int64_t MaxLiveDevices = 5;

std::shared_ptr<Sqlite3Storage> NewSqlite3(
    const std::filesystem::path& dataFolder, const std::string& dbName,
    const Plix10::Services::Folders& folders = *Plix10::Services::environmentFolders());

// The upgrade ladder from the version given; errors of its statements are
// ignored (a column that exists already stays as it is).
void upgradeSchema(Connection& connection, int64_t version);

}  // namespace Korvel::Storage
