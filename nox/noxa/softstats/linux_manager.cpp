/*
 * Describes the running Linux system from the os-release file and uname.
 * GetInstalledOperationSystem gathers the raw texts and linuxOsInfo turns them into a record, so
 * the latter can be tried with any input. Nothing here returns an error: whatever cannot be read
 * is left empty.
 */
#include "nox/noxa/softstats/linux_manager.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace Nox::SoftStats {

using Plix10::Services::Result;

namespace {

// os-release is small; a larger file is not one.
constexpr std::streamsize kMaxOsReleaseSize = 64 * 1024;

std::string readSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::string text(kMaxOsReleaseSize, '\0');
  in.read(text.data(), kMaxOsReleaseSize);
  // Cuts the buffer to the bytes actually read; without this the text would end in zero
  // characters.
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// One KEY=value line's value, quotes removed; empty when the key is absent.
std::string osReleaseValue(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The "=" must follow the key directly, so PRETTY_NAMES=x does not answer for PRETTY_NAME. The
    // first matching line wins.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string value = line.substr(key.size() + 1);
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

}  // namespace

std::string linuxArchitectureName(const std::string& machine) {
  if (machine == "x86_64") return "x64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  return "Unknown";
}

OsInfo linuxOsInfo(const std::string& osRelease, const std::string& kernelRelease, const std::string& machine) {
  OsInfo info;
  info.Type = "Linux";
  info.Name = osReleaseValue(osRelease, "PRETTY_NAME");
  if (info.Name.empty()) info.Name = osReleaseValue(osRelease, "NAME");
  info.Version = kernelRelease;
  info.Architecture = linuxArchitectureName(machine);
  return info;
}

LinuxManager::LinuxManager(std::string osReleasePath) : osReleasePath_(std::move(osReleasePath)) {}

Result<OsInfo> LinuxManager::GetInstalledOperationSystem() {
  utsname system{};
  std::string release;
  std::string machine;
  // If uname fails, both texts stay empty and the record gets an empty Version and the
  // architecture "Unknown".
  if (uname(&system) == 0) {
    release = system.release;
    machine = system.machine;
  }
  return linuxOsInfo(readSmallFile(osReleasePath_), release, machine);
}

Result<std::vector<SoftwareInfo>> LinuxManager::GetInstalledSoftware() { return std::vector<SoftwareInfo>{}; }

}  // namespace Nox::SoftStats
