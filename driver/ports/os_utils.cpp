/*
 * Wraps POSIX calls for the environment, thread handle and file times, and derives the log paths.
 * A file named by VKD10_LOG_CONFIG_FILE takes precedence; otherwise the configuration lies in the
 * folder that logDirectory returns.
 */
#include "driver/ports/os_utils.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdlib>

#include "driver/utils/encodings.h"

namespace Plix10::Utils::OSUtils {

std::wstring getEnv(const std::wstring& name) {
  const char* value = std::getenv(Encodings::to_char(name, Encodings::Utf8).c_str());
  return value ? Encodings::to_wchar(value, Encodings::Utf8) : std::wstring();
}

long getCurrentTID() { return static_cast<long>(pthread_self()); }

int32_t getFileLastWriteTime(const std::wstring& path) {
  struct stat status;
  if (stat(Encodings::to_char(path, Encodings::Utf8).c_str(), &status) != 0) return 0;
  return static_cast<int32_t>(status.st_mtime);
}

namespace {

std::string homeDirectory() {
  const char* home = std::getenv("VKD10_HOME");
  std::string folder;
  // An empty variable counts as unset, and the folder under HOME is used.
  if (home && *home) {
    folder = home;
  } else {
    const char* user = std::getenv("HOME");
    folder = std::string(user ? user : "") + "/.quen/vkd10";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string configFile() {
  const char* file = std::getenv("VKD10_LOG_CONFIG_FILE");
  if (file && *file) return file;
  return homeDirectory() + "/plix10_log.properties";
}

std::string logDirectory() { return homeDirectory(); }

}  // namespace Plix10::Utils::OSUtils
