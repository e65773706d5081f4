/*
 * Serves the installed programs and the operating-system record from a per-object cache and reads
 * the system again once a record is too old. One mutex covers both caches and is held during the
 * read, so callers arriving together wait for a single read instead of each starting their own. A
 * failed read is returned as the statistics error extended with its cause, and leaves the cached
 * value and its time as they were.
 */
#include "nox/noxa/softstats/software.h"

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxa/softstats/linux_manager.h"
#include "services/platform/go_format.h"

namespace Nox::SoftStats {

using Plix10::Services::Result;

Software::Software(const Nox::Logging::Logger& log, std::chrono::seconds cacheDuration,
                   std::shared_ptr<Plix10::Services::TimeSource> time, ManagerFactory newManager)
    : log_(log), cacheDuration_(cacheDuration), time_(std::move(time)), newManager_(std::move(newManager)) {}

std::unique_ptr<PackageManager> Software::systemPackageManager() { return std::make_unique<LinuxManager>(); }

// The limit is exclusive: with a duration of 1800 s, a record aged 1799 s is served and one aged
// 1800 s is read again.
bool Software::fresh(Plix10::Services::TimeSource::TimePoint readAt) const {
  return time_->now() - readAt < cacheDuration_;
}

void Software::logCacheUse(const char* operation, Plix10::Services::TimeSource::TimePoint readAt) const {
  auto entry = log_.Debug();
  if (!entry.enabled()) return;
  entry.msg(std::string("Используем кэшированные данные для ") + operation +
            ". Время кэширования: " + Plix10::Services::formatRfc3339Local(readAt, true));
}

Result<std::vector<SoftwareInfo>> Software::GetInstalledSoftware() {
  std::lock_guard lock(mu_);
  // An empty list is read again: a machine lists at least its own agent.
  if (!cachedSoftwareList_.empty() && fresh(softwareCacheTimestamp_)) {
    logCacheUse("GetInstalledSoftware", softwareCacheTimestamp_);
    return cachedSoftwareList_;
  }
  auto list = newManager_()->GetInstalledSoftware();
  if (!list) return Plix10::Services::Error(Nox::CommonErrors::ErrStatistics()->extend(list.error()));
  cachedSoftwareList_ = *list;
  // The time is taken after the read, so a slow read does not shorten the life of its result.
  softwareCacheTimestamp_ = time_->now();
  return list;
}

Result<OsInfo> Software::GetInstalledOperationSystem() {
  std::lock_guard lock(mu_);
  if (osCached_ && fresh(osCacheTimestamp_)) {
    logCacheUse("GetInstalledOperationSystem", osCacheTimestamp_);
    return cachedOsInfo_;
  }
  auto info = newManager_()->GetInstalledOperationSystem();
  if (!info) return Plix10::Services::Error(Nox::CommonErrors::ErrStatistics()->extend(info.error()));
  cachedOsInfo_ = *info;
  osCached_ = true;
  osCacheTimestamp_ = time_->now();
  return info;
}

}  // namespace Nox::SoftStats
