// The configuration's JSON forms for the platform: the template, the full
// export ({"value": ...} per setting, keys ascending), the plain export, and
// the two imports. The storage paths, the log file and the storage key are
// never in them.
#pragma once

#include <string>
#include <string_view>

#include "nox/noxa/config/agent_config.h"
#include "services/platform/error.h"

namespace Nox::Config {

std::string schemeJson(const AgentConfig& config);
std::string fullExportJson(const AgentConfig& config);
std::string plainExportJson(const AgentConfig& config);

// The imported settings on an all-zero record, or the import's error:
// "не удалось распарсить json: %v", "ошибка в unwrapSettings: %v".
Plix10::Services::Result<AgentConfig> decodeFullImport(std::string_view json);
// "не удалось распарсить json: %w".
Plix10::Services::Result<AgentConfig> decodePlainImport(std::string_view json);

std::string formatModifiedJson(const std::optional<TimePoint>& modified);

}  // namespace Nox::Config
