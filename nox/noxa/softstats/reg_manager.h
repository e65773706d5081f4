// The software source of Windows: the uninstall entries and the system's
// version key, read through the registry seam.
#pragma once

#include <functional>

#include "nox/noxa/logger/logger.h"
#include "nox/noxa/softstats/executable_info.h"
#include "nox/noxa/softstats/package_manager.h"
#include "services/platform/registry.h"

namespace Nox::SoftStats {

class RegManager : public PackageManager {
 public:
  // environment looks up the agent's own environment variables.
  using Environment = std::function<std::string(const std::string& name)>;

  RegManager(std::shared_ptr<const Plix10::Services::RegistryReader> registry, const Nox::Logging::Logger& log,
             std::shared_ptr<const FileVersionReader> versions, Environment environment);

  Plix10::Services::Result<OsInfo> GetInstalledOperationSystem() override;
  Plix10::Services::Result<std::vector<SoftwareInfo>> GetInstalledSoftware() override;
  ExecutableInfo GetExecutableInfo(const std::string& path) const;

 private:
  Plix10::Services::Error readUninstallKey(const std::string& key, std::vector<SoftwareInfo>& into) const;

  std::shared_ptr<const Plix10::Services::RegistryReader> registry_;
  const Nox::Logging::Logger& log_;
  std::shared_ptr<const FileVersionReader> versions_;
  Environment environment_;
};

// The architecture the system reports for itself: "AMD64" is "x64", "x86"
// stays, anything else is "Unknown".
std::string architectureName(const std::string& processorArchitecture);

}  // namespace Nox::SoftStats
