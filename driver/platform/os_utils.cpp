/*
 * Wraps environment, thread and file-time calls, and answers the logger's two folder questions
 * through the host platform.
 */
#include "driver/platform/os_utils.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdlib>

#include "driver/platform/host_platform.h"
#include "driver/platform/os_files.h"
#include "driver/platform/utf8.h"

namespace Plix10::Utils::OSUtils {

std::wstring getEnv(const std::wstring& name) {
  const char* value = std::getenv(Utf8::fromWide(name).c_str());
  return value ? Utf8::toWide(value) : std::wstring();
}

// This is the pthread handle, not the kernel's thread number shown by system tools.
long getCurrentTID() { return static_cast<long>(pthread_self()); }

int64_t getFileLastWriteTime(const std::wstring& path) {
  struct stat status;
  if (stat(Utf8::fromWide(path).c_str(), &status) != 0) return 0;
  return static_cast<int64_t>(status.st_mtime);
}

namespace {

// The logger asks on every reconfiguration: from a host whose folders follow
// the environment the answer is not cached.
std::string hostFolder(HostFolder which) {
  auto platform = hostPlatform();
  // Fixed folders go through the cache, which gives an empty path while the platform is not ready;
  // other hosts are asked directly each time. The trimming below stops at one character, so "/"
  // survives.
  std::string folder = platform->foldersFixed() ? cachedFolder(which).text() : platform->folder(which);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string configFile() { return hostFolder(HostFolder::Config); }

std::string logDirectory() { return hostFolder(HostFolder::Logs); }

}  // namespace Plix10::Utils::OSUtils
