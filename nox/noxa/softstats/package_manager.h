// A source of the software inventory: the registry reader on Windows, the
// system's own files on Linux.
#pragma once

#include <vector>

#include "nox/noxa/softstats/software_models.h"
#include "services/platform/error.h"

namespace Nox::SoftStats {

class PackageManager {
 public:
  virtual ~PackageManager() = default;
  virtual Plix10::Services::Result<OsInfo> GetInstalledOperationSystem() = 0;
  virtual Plix10::Services::Result<std::vector<SoftwareInfo>> GetInstalledSoftware() = 0;
};

}  // namespace Nox::SoftStats
