#include "driver/ports/os_utils.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdlib>

#include "driver/ports/host_platform.h"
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

// The logger asks on every reconfiguration, so the answer is not cached.
std::string hostFolder(HostFolder which) {
  std::string folder = hostPlatform()->folder(which);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string configFile() { return hostFolder(HostFolder::Config); }

std::string logDirectory() { return hostFolder(HostFolder::Logs); }

}  // namespace Plix10::Utils::OSUtils
