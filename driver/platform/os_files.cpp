#include "driver/platform/os_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "driver/platform/os_utils.h"
#include "driver/platform/utf8.h"

namespace Plix10::Utils::OSUtils {

namespace {

// The folders are kept for the platform that answered them: a folder the
// Linux platform gave is never answered while the Java one is in charge, and
// back. The generation tells apart two installed platforms at one address.
struct FolderCache {
  std::mutex mutex;
  unsigned generation = 0;
  const HostPlatform* owner = nullptr;
  std::array<Path, 6> paths;
};

FolderCache& folderCache() {
  static FolderCache* cache = new FolderCache();  // outlives every static user
  return *cache;
}

}  // namespace

void makeFolders(const std::string& text) {
  std::string partial;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (text[i] == '/' && i > 0)) {
      partial = text.substr(0, i);
      if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

void makeOwnerOnlyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

Path cachedFolder(HostFolder which) {
  FolderCache& cache = folderCache();
  const auto index = static_cast<size_t>(which);
  const unsigned generation = hostPlatformGeneration();
  auto platform = hostPlatform();
  {
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (cache.generation != generation || cache.owner != platform.get()) {
      cache.paths = {};
      cache.generation = generation;
      cache.owner = platform.get();
    }
    if (!cache.paths[index].components().empty()) return cache.paths[index];
  }
  if (!platform->ready()) return {};
  Path answer(platform->folder(which));
  std::lock_guard<std::mutex> guard(cache.mutex);
  // An answer without components is returned but not kept: ask again next time.
  if (cache.generation == generation && cache.owner == platform.get() && !answer.components().empty() &&
      cache.paths[index].components().empty())
    cache.paths[index] = answer;
  return answer;
}

Path homeDirectory() { return cachedFolder(HostFolder::Home); }
Path cacheDirectory() { return cachedFolder(HostFolder::Cache); }
Path updaterCacheDirectory() { return cachedFolder(HostFolder::UpdaterCache); }
Path tablesDirectory() { return cachedFolder(HostFolder::Tables); }

Path picturesDirectory(const std::wstring& deviceName) {
  // The name comes from the register (its serial number): it must stay one
  // component inside the pictures folder, whichever platform answers. The
  // empty name is the pictures root.
  const std::string name = Utf8::fromWide(deviceName);
  if (!name.empty() && (!isSafeFileNameComponent(name) || Utf8::toWide(name) != deviceName)) return {};
  auto platform = hostPlatform();
  if (!platform->ready()) return {};
  return Path(platform->picturesDirectory(name));
}

std::vector<Path> listFiles(const Path& folder, const std::wstring& mask) {
  std::vector<Path> result;
  auto platform = hostPlatform();
  if (!platform->ready()) return result;
  for (const std::string& name : platform->listFiles(folder.text(), Utf8::fromWide(mask))) result.emplace_back(name);
  return result;
}

Path cacheFile(const std::wstring& name) {
  const Path file(name);
  return cacheDirectory() / file;
}

Path scriptsParamsDirectory() {
  const Path folder = cacheDirectory() / Path(std::string("scripts"));
  struct stat status;
  if (stat(folder.text().c_str(), &status) != 0) makeFolders(folder.text());
  return folder;
}

Path scriptsPath() {
  auto platform = hostPlatform();
  if (!platform->ready()) return {};
  return Path(platform->folder(HostFolder::Scripts));
}

Path defaultLibraryPath() {
  auto platform = hostPlatform();
  if (!platform->ready()) return {};
  return Path(platform->nativeLibraryPath());
}

std::wstring generateUniqueString(const void* object) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t nanoseconds = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const auto pointer = static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
  // Each number in its own width: a negative one is its two's complement.
  // The thread id is a 32-bit number here, so at most eight digits.
  const auto tid = static_cast<uint32_t>(getCurrentTID());
  char text[64];
  const int length = std::snprintf(text, sizeof(text), "%" PRIx64 "-%" PRIx32 "-%" PRIx64,
                                   static_cast<uint64_t>(pointer), tid, static_cast<uint64_t>(nanoseconds));
  return std::wstring(text, text + length);
}

}  // namespace Plix10::Utils::OSUtils
