// The one-time take-over of the previous server generation's data: its
// settings file becomes one device and the retention setting, its queue
// is copied, and the driver's pictures and tables move to the new driver
// home. Nothing of it is required; problems are logged and skipped.
#pragma once

#include <filesystem>

#include "korvel/pkg/storage/sqlite_db.h"
#include "services/platform/folders.h"

namespace Korvel::Storage {

// Never fails; each problem is logged and skipped.
void migrateFromJavaServer(Connection& newDatabase, const Plix10::Services::Folders& folders);
// Stops the program only when a folder of the new home cannot be made.
void migrateDriverHome(const std::filesystem::path& newHome, const Plix10::Services::Folders& folders);
// Copies the whole file to the disk; the copy is readable by everyone and
// writable by its owner only.
Error copyFileContents(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace Korvel::Storage
