// The software inventory object: the operating-system record and the
// installed programs, each kept for a while so that repeated calls on one
// object read the system once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "nox/noxa/logger/logger.h"
#include "nox/noxa/softstats/package_manager.h"
#include "services/platform/time_source.h"

namespace Nox::SoftStats {

class Software {
 public:
  using ManagerFactory = std::function<std::unique_ptr<PackageManager>()>;

  // newManager makes a fresh source per read; the agent uses the system's.
  Software(const Nox::Logging::Logger& log, std::chrono::seconds cacheDuration,
           std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime(),
           ManagerFactory newManager = systemPackageManager);

  Plix10::Services::Result<std::vector<SoftwareInfo>> GetInstalledSoftware();
  Plix10::Services::Result<OsInfo> GetInstalledOperationSystem();

  // The running system's source.
  static std::unique_ptr<PackageManager> systemPackageManager();

 private:
  bool fresh(Plix10::Services::TimeSource::TimePoint readAt) const;
  void logCacheUse(const char* operation, Plix10::Services::TimeSource::TimePoint readAt) const;

  const Nox::Logging::Logger& log_;
  std::chrono::seconds cacheDuration_;
  std::shared_ptr<Plix10::Services::TimeSource> time_;
  ManagerFactory newManager_;

  std::mutex mu_;
  std::vector<SoftwareInfo> cachedSoftwareList_;
  Plix10::Services::TimeSource::TimePoint softwareCacheTimestamp_{};
  OsInfo cachedOsInfo_;
  bool osCached_ = false;
  Plix10::Services::TimeSource::TimePoint osCacheTimestamp_{};
};

}  // namespace Nox::SoftStats
