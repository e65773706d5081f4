/*
 * Small helpers for a Linux agent: back-off timing, clock and zone text, logging of service
 * errors, fixed folder paths and file preparation. The clock, folders and privilege check come in
 * as parameters, so a caller can substitute fixed ones, while the executable path and file
 * creation work on the real file system. Fallible file work reports through Result rather than
 * exceptions. The functions keep no state between calls.
 */
#include "nox/noxa/helpers/agent_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "services/platform/go_format.h"

namespace Nox::Helpers {

using Plix10::Services::newError;

std::chrono::nanoseconds RetryTimeout(int attempt) {
  constexpr double kFirst = 5e9;
  constexpr int64_t kCap = 3600LL * 1000000000LL;
  if (attempt <= 0) return std::chrono::seconds(5);
  // 720^(1/5) is about 3.728, so attempt 1 waits about 18.64 s and attempt 5 reaches 5 s × 720 =
  // 3600 s.
  const double wait = kFirst * std::pow(std::pow(720.0, 1.0 / 5), attempt);
  // The cap must come before the cast: a huge attempt makes the double enormous or infinite, and
  // converting that to int64_t is undefined.
  if (wait > static_cast<double>(kCap)) return std::chrono::nanoseconds(kCap);
  return std::chrono::nanoseconds(static_cast<int64_t>(wait));
}

std::chrono::system_clock::time_point GetCurrentTimeSec(Plix10::Services::TimeSource& time) {
  return std::chrono::floor<std::chrono::seconds>(time.now());
}

std::string timezoneText(int offsetSeconds) {
  const int minutes = std::abs(offsetSeconds) / 60;
  char text[16];
  // The sign comes from the offset because minutes is already absolute: -12600 s gives 210 minutes
  // and "-03:30".
  std::snprintf(text, sizeof text, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::string GetLocalTimezone(Plix10::Services::TimeSource& time) {
  return timezoneText(Plix10::Services::localUtcOffsetSeconds(time.now()));
}

Plix10::Services::Result<bool> HasAdminPrivileges(const Plix10::Services::AdminCheck& check) {
  return check.hasAdminPrivileges();
}

void HandleServiceControlError(const Plix10::Services::Error& error, const Logging::Logger& logger) {
  logger.Error().err(error).msg("Ошибка управления сервисом: " + Plix10::Services::errorText(error));
}

void HandleRunError(const Plix10::Services::Error& error, const Logging::Logger& logger) {
  logger.Error().err(error).msg("Ошибка выполнения сервиса: " + Plix10::Services::errorText(error));
}

std::filesystem::path GetConfigDir(const Plix10::Services::Folders& folders) {
  return folders.commonAppData() / "NOX" / "Agent";
}

std::filesystem::path GetLogDir(const Plix10::Services::Folders& folders) { return GetConfigDir(folders) / "log"; }

Plix10::Services::Result<std::filesystem::path> GetExecutablePath() {
  std::error_code error;
  const auto link = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return Plix10::Services::wrapError("не удалось получить путь к исполняемому файлу", newError(error.message()));
  const auto resolved = std::filesystem::canonical(link, error);
  if (error)
    return Plix10::Services::wrapError("не удалось обработать путь к исполняемому файлу", newError(error.message()));
  return resolved;
}

Plix10::Services::Result<bool> CheckOrCreateFile(const std::filesystem::path& path) {
  // A bare file name has an empty parent, which create_directories would reject, so it stands for
  // the current folder.
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code error;
  const bool folderExisted = std::filesystem::is_directory(folder, error);
  if (!folderExisted) {
    std::filesystem::create_directories(folder, error);
    if (error) return newError("mkdir " + folder.string() + ": " + error.message());
    // Set explicitly because the umask filters the mode at creation; this touches the innermost
    // folder only, not parents made along with it.
    std::filesystem::permissions(folder, std::filesystem::perms(0750), error);
  }
  if (!std::filesystem::exists(path, error)) {
    // Without O_TRUNC, a file that appears between the check and this call keeps its content.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return newError("open " + path.string() + ": " + std::strerror(errno));
    ::close(fd);
    return false;
  }
  return folderExisted;
}

}  // namespace Nox::Helpers
