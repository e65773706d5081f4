// The software source of Linux: the real operating-system record and no
// program list (the agent reports installed software only on Windows).
#pragma once

#include <string>

#include "nox/noxa/softstats/package_manager.h"

namespace Nox::SoftStats {

class LinuxManager : public PackageManager {
 public:
  // osReleasePath is normally "/etc/os-release"; the kernel release and
  // machine type come from the running kernel.
  explicit LinuxManager(std::string osReleasePath = "/etc/os-release");

  Plix10::Services::Result<OsInfo> GetInstalledOperationSystem() override;
  Plix10::Services::Result<std::vector<SoftwareInfo>> GetInstalledSoftware() override;

 private:
  std::string osReleasePath_;
};

// The record from the os-release text, kernel release and machine type.
OsInfo linuxOsInfo(const std::string& osRelease, const std::string& kernelRelease, const std::string& machine);

// x86-64 is "x64", 32-bit x86 "x86", anything else "Unknown".
std::string linuxArchitectureName(const std::string& machine);

}  // namespace Nox::SoftStats
