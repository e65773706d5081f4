// Reading and writing the shared settings file under the cross-process
// lock. The protected values are sealed on the way in and opened on the way
// out, so callers only ever see clear values.
#pragma once

#include <filesystem>
#include <functional>

#include "trevo/pkg/settings/settings.h"

namespace Trevo::Settings {

// "config.yaml" in the default data root.
std::filesystem::path defaultSettingsPath();

// Reads the file (empty path: the default one). Only a missing file is
// written with the defaults first; a file that does not decode is an error
// and stays as it is.
Plix10::Services::Result<Settings> GetSettings(const std::string& path);
// Replaces the whole file (mode 0644) through a temporary file, flushes it
// and reads it back.
Plix10::Services::Error SetSettings(const std::string& path, const Settings& settings);
// Reads, changes and writes the file holding the lock throughout, so that
// no other writer's change between the read and the write is lost. An
// error from change writes nothing. Answers the record as written.
Plix10::Services::Result<Settings> UpdateSettings(const std::string& path,
                                                  const std::function<Plix10::Services::Error(Settings&)>& change);

}  // namespace Trevo::Settings
