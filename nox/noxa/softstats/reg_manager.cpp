/*
 * Reads installed programs and the Windows version record from the registry through a
 * RegistryReader. GetInstalledSoftware goes through the two Uninstall keys, and readUninstallKey
 * appends one entry per usable subkey to a shared list, adding the software id and the
 * executable's details. Single unreadable subkeys or values are tolerated; the call fails only
 * when both keys do.
 */
#include "nox/noxa/softstats/reg_manager.h"

#include "nox/noxa/softstats/file_hash.h"

namespace Nox::SoftStats {

using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::Result;

namespace {

// On 64-bit Windows the Wow6432Node branch lists 32-bit programs. Entries are not compared between
// the keys, so a program registered in both appears twice.
const char* const kUninstallKeys[] = {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};
const char* const kVersionKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

std::string architectureName(const std::string& processorArchitecture) {
  if (processorArchitecture == "AMD64") return "x64";
  if (processorArchitecture == "x86") return "x86";
  return "Unknown";
}

RegManager::RegManager(std::shared_ptr<const Plix10::Services::RegistryReader> registry,
                       const Nox::Logging::Logger& log, std::shared_ptr<const FileVersionReader> versions,
                       Environment environment)
    : registry_(std::move(registry)), log_(log), versions_(std::move(versions)), environment_(std::move(environment)) {}

ExecutableInfo RegManager::GetExecutableInfo(const std::string& path) const {
  // The namespace is needed: without it the name would resolve to this one-argument member.
  return SoftStats::GetExecutableInfo(path, *versions_);
}

Error RegManager::readUninstallKey(const std::string& key, std::vector<SoftwareInfo>& into) const {
  auto names = registry_->subKeyNames(key);
  if (!names) return names.error();
  size_t appended = 0;
  // Remembers the latest reason for skipping a subkey; it is reported only if no entry at all was
  // added.
  Error lastFailure;
  for (const std::string& name : *names) {
    const std::string subKey = key + "\\" + name;
    // The seam has no separate open: listing the subkey is what tells
    // whether it can be opened at all.
    if (auto opened = registry_->subKeyNames(subKey); !opened) {
      log_.Debug().msg("Ошибка доступа к ключу реестра " + name + ": " + errorText(opened.error()));
      lastFailure = opened.error();
      continue;
    }
    auto displayName = registry_->stringValue(subKey, "DisplayName");
    // A subkey without a DisplayName cannot be listed as a program and is skipped, while the other
    // values may be missing and become empty strings.
    if (!displayName) {
      lastFailure = displayName.error();
      continue;
    }
    auto value = [&](const char* valueName) {
      auto read = registry_->stringValue(subKey, valueName);
      return read ? *read : std::string();
    };
    SoftwareInfo entry;
    entry.Basic.SoftwareName = *displayName;
    entry.Basic.SoftwareVersion = value("DisplayVersion");
    entry.Basic.UniqueID = generateSoftwareHash(entry.Basic.SoftwareName, entry.Basic.SoftwareVersion);
    entry.Basic.Publisher = value("Publisher");
    entry.Basic.InstallationPath = value("InstallLocation");
    // DisplayIcon serves as the path of the executable. A value such as "C:\app.exe,0" names no
    // file, so that entry keeps only Path.
    entry.Executable = GetExecutableInfo(value("DisplayIcon"));
    into.push_back(std::move(entry));
    ++appended;
  }
  if (appended == 0) {
    // With no subkeys there is no failure to tell: the line says <nil>.
    log_.Error().msg("Ошибка получения списка установленного ПО " + errorText(lastFailure));
    // Empty if the key had no subkeys, so the caller does not count that key as failed.
    return lastFailure;
  }
  return {};
}

Result<std::vector<SoftwareInfo>> RegManager::GetInstalledSoftware() {
  std::vector<SoftwareInfo> list;
  size_t failed = 0;
  Error lastFailure;
  for (const char* key : kUninstallKeys) {
    if (Error error = readUninstallKey(key, list)) {
      ++failed;
      lastFailure = std::move(error);
    }
  }
  // One readable key is enough for a result, which may be an empty list; with both failed, the
  // error of the second is returned.
  if (failed == std::size(kUninstallKeys)) return lastFailure;
  return list;
}

Result<OsInfo> RegManager::GetInstalledOperationSystem() {
  OsInfo info;
  info.Type = "Windows";
  // Without the version key the record carries only its Type, and the call still succeeds.
  if (!registry_->subKeyNames(kVersionKey)) return info;
  auto value = [&](const char* valueName) {
    auto read = registry_->stringValue(kVersionKey, valueName);
    return read ? *read : std::string();
  };
  info.Name = value("ProductName");
  info.Version = value("BuildLabEx");
  info.BuildNumber = value("CurrentBuild");
  info.Architecture = architectureName(environment_("PROCESSOR_ARCHITECTURE"));
  return info;
}

}  // namespace Nox::SoftStats
