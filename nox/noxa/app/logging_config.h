// Puts the logging part of the agent's settings into effect on its logger.
#pragma once

#include "nox/noxa/config/agent_config.h"
#include "nox/noxa/logger/logger.h"

namespace Nox::App {

// "info", "warn" and "error" set their level, any other text debug.
Logging::LogLevel logLevelFromText(const std::string& text);

// Level, file, then the age limit in days (log_depth_in_days) and the size
// limit in megabytes (log_depth_in_mb); a limit of 0 keeps the previous one.
void applyLoggingConfig(Logging::Logger& logger, const Config::AgentConfig& settings);

}  // namespace Nox::App
