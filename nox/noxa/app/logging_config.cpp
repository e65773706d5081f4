#include "nox/noxa/app/logging_config.h"

namespace Nox::App {

Logging::LogLevel logLevelFromText(const std::string& text) {
  if (text == "info") return 1;
  if (text == "warn") return 2;
  if (text == "error") return 3;
  return 0;
}

void applyLoggingConfig(Logging::Logger& logger, const Config::AgentConfig& settings) {
  logger.SetLevel(logLevelFromText(settings.LogLevel));
  logger.SetFile(settings.LogFileName);
  // The field names say the opposite of their use: LogMaxSize holds the
  // days, LogMaxAge the megabytes.
  if (settings.LogMaxSize > 0) logger.SetMaxAge(static_cast<int>(settings.LogMaxSize));
  if (settings.LogMaxAge > 0) logger.SetSize(static_cast<int>(settings.LogMaxAge));
}

}  // namespace Nox::App
