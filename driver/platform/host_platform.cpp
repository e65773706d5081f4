/*
 * Answers questions about the host on Linux from environment variables, /proc, /etc/os-release,
 * uname and the file system, and chooses the platform object the process uses. Folder paths are
 * built on home() unless a variable names the place, and the environment is read anew on each
 * call, so a changed variable shows in the next answer. The installed platform is guarded by
 * platformMutex, while a separate counter tells folder caches that it was replaced.
 */
#include "driver/platform/host_platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "driver/platform/java_host_platform.h"
#include "driver/platform/java_vm.h"

namespace Plix10::Utils {

namespace {

std::mutex platformMutex;
std::shared_ptr<HostPlatform> installedPlatform;
std::atomic<unsigned> generation{0};

// An unset variable and one set to empty text look the same to callers, so both fall through to
// the default.
std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// An empty folder yields the bare name, and a trailing slash is not doubled: "/a/" and "b" give
// "/a/b", as do "/a" and "b".
std::string joinText(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string selfExe() {
  char buffer[4096] = {};
  // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
  ssize_t count = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return count > 0 ? std::string(buffer) : std::string();
}

std::string archName(const std::string& machine) {
  if (machine == "x86_64" || machine == "amd64") return "x64";
  // The exact names are tested before the prefixes below, or "arm64" would be taken for plain arm.
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  // Matches by shape: "i686" has four characters, starts with i and has "86" from index 2.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86";
  // The longer prefix goes first: "armv7l" gives arm-v7, while "armv6l" falls to the next test and
  // gives arm.
  if (machine.rfind("armv7", 0) == 0) return "arm-v7";
  if (machine.rfind("arm", 0) == 0) return "arm";
  return machine;
}

std::string osReleaseVersion() {
  std::ifstream file("/etc/os-release");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    // The prefix is 11 characters long, so VERSION_ID="22.04" yields 22.04 once the double quotes
    // are removed.
    std::string value = line.substr(11);
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return value;
  }
  return {};
}

}  // namespace

bool isSafeFileNameComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Compared as unsigned, since a signed char would make the UTF-8 bytes from 0x80 up negative
    // and reject them as control characters.
    auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

LinuxHostPlatform::LinuxHostPlatform(PropertyProvider properties) : properties_(std::move(properties)) {}

std::string LinuxHostPlatform::home() const {
  std::string home = envValue("VKD10_HOME");
  if (!home.empty()) return home;
  std::string userHome = envValue("HOME");
  if (userHome.empty()) return {};
  return joinText(userHome, ".quen/vkd10/");
}

std::string LinuxHostPlatform::folder(HostFolder which) {
  // May be empty; the cases below then return empty text rather than a relative name such as
  // "cache".
  const std::string base = home();
  switch (which) {
    case HostFolder::Home:
    case HostFolder::Logs:  // the log files sit in the home folder itself
      return base;
    case HostFolder::Config: {
      std::string configured = envValue("VKD10_LOG_CONFIG_FILE");
      if (!configured.empty()) return configured;
      return base.empty() ? std::string() : joinText(base, "plix10_log.properties");
    }
    case HostFolder::Cache:
      return base.empty() ? std::string() : joinText(base, "cache");
    case HostFolder::UpdaterCache:
      return base.empty() ? std::string() : joinText(base, "cache/updater");
    case HostFolder::Tables:
      return base.empty() ? std::string() : joinText(base, "tables");
    case HostFolder::Scripts: {
      // Never the empty path: user scripts would then be read by bare name
      // from whatever folder the host process runs in.
      std::string configured = envValue("VKD10_SCRIPTS_PATH");
      if (!configured.empty()) return configured;
      return base.empty() ? std::string() : joinText(base, "scripts");
    }
  }
  return {};
}

std::string LinuxHostPlatform::picturesDirectory(const std::string& deviceName) {
  const std::string base = home();
  if (base.empty()) return {};
  const std::string pictures = joinText(base, "pictures");
  // The caller checked the name: empty, or one plain component.
  return deviceName.empty() ? pictures : joinText(pictures, deviceName);
}

std::vector<std::string> LinuxHostPlatform::listFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return names;
  while (dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    struct stat status;
    // stat follows symbolic links, so a link to a regular file is listed; directories, "." and
    // "..", and entries that vanished meanwhile are skipped.
    if (stat(joinText(folder, name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (mask != "*") {
      const std::string suffix = "." + mask;
      // The name must be longer than the suffix: for mask "txt", "notes.txt" is kept and a file
      // named just ".txt" is not.
      if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
    }
    names.push_back(name);
  }
  // readdir promises no order; sorting gives callers the same list for the same files.
  std::sort(names.begin(), names.end());
  return names;
}

std::string LinuxHostPlatform::nativeLibraryPath() {
  Dl_info info;
  // The address of a function in this module makes dladdr report the file this code was loaded
  // from, be it a shared library or the program.
  if (dladdr(reinterpret_cast<void*>(&isSafeFileNameComponent), &info) == 0 || !info.dli_fname) return {};
  std::string file = info.dli_fname;
  // A name without a slash tells no folder, so the running program's path is used instead.
  if (file.find('/') == std::string::npos) file = selfExe();
  const auto slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::optional<std::string> LinuxHostPlatform::systemProperty(const std::string& name) {
  // Without a provider a property reads as present but empty; nullopt is kept for one that could
  // not be read.
  if (!properties_) return std::string();
  return properties_(name);
}

AppIdentity LinuxHostPlatform::appIdentity() {
  AppIdentity identity;
  const std::string exe = selfExe();
  const auto slash = exe.rfind('/');
  identity.name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  return identity;
}

OSUtils::OSInfo LinuxHostPlatform::osInfo() {
  OSUtils::OSInfo info;
  info.type = "linux";
  struct utsname names;
  if (uname(&names) == 0) {
    info.arch = archName(names.machine);
    info.kernel = names.release;
  }
  info.version = osReleaseVersion();
  return info;
}

std::shared_ptr<HostPlatform> hostPlatform() {
  {
    std::lock_guard<std::mutex> guard(platformMutex);
    if (installedPlatform) return installedPlatform;
  }
  if (Java::javaMode()) return javaHostPlatform();
  // The pointer is never deleted, so the platform stays usable by code running during process
  // exit.
  static auto* linuxPlatform = new std::shared_ptr<HostPlatform>(std::make_shared<LinuxHostPlatform>());
  return *linuxPlatform;
}

// Passing null uninstalls, and hostPlatform falls back to Java or Linux. The replaced platform may
// be destroyed here with the lock held, so its destructor must not call hostPlatform.
void setHostPlatform(std::shared_ptr<HostPlatform> platform) {
  std::lock_guard<std::mutex> guard(platformMutex);
  installedPlatform = std::move(platform);
  // Raised after the swap: whoever sees the new number also gets the new platform from
  // hostPlatform.
  generation.fetch_add(1);
}

unsigned hostPlatformGeneration() { return generation.load(); }

}  // namespace Plix10::Utils
