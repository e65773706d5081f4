/*
 * Checks the start-up folders by their mode bits, without a trial write, and changes the process
 * environment. Wide text passes a width check before each conversion, and a fault from that check
 * ends in Panic, as a failed folder check does.
 */
#include "korvel/pkg/common/environment.h"

#include <sys/stat.h>

#include <cstdlib>

#include "korvel/pkg/logger/web_logger.h"
#include "services/plix/wide_text.h"

namespace Korvel::Common {

bool writable(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
}

void CheckEnv(const std::filesystem::path& dataDirectory, const std::filesystem::path& logDirectory) {
  if (!writable(dataDirectory))
    Logging::Logger().Panicf("Data directory \"%s\" is not writable", dataDirectory.c_str());
  if (!writable(logDirectory)) Logging::Logger().Panicf("Logs directory \"%s\" is not writable", logDirectory.c_str());
}

// The last argument, 1, replaces a value that is already set.
void SetEnvNative(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void UnsetEnvNative(const std::string& name) { ::unsetenv(name.c_str()); }

// Turns the binding's exception into a stop with the fault's text as the log line, so callers need
// no handler.
void requireWideWidth(std::size_t width) {
  try {
    Plix10::Services::Plix::requireSupportedWideWidth(width);
  } catch (const Plix10::Services::Fault& fault) {
    Logging::Logger().Panic(fault.text());
  }
}

std::wstring StringToWcharT(std::string_view text) {
  requireWideWidth(sizeof(wchar_t));
  return Plix10::Services::Plix::StringToWcharT(text);
}

}  // namespace Korvel::Common
