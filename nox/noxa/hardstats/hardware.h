// The hardware inventory: the installed hardware and the changing figures,
// each collected at most once per cache time. The agent keeps one for the
// whole process (GetHardware).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "nox/noxa/hardstats/hardware_models.h"
#include "nox/noxa/hardstats/network_queries.h"
#include "nox/noxa/hardstats/network_source.h"
#include "nox/noxa/hardstats/system_stats.h"
#include "nox/noxa/logger/logger.h"
#include "nox/noxa/serial/enumerator/device_source.h"
#include "services/platform/time_source.h"

namespace Nox::HardStats {

struct HardwareList {
  std::string HWId;
  std::string CpuModel;
  MemoryInfo RAM;
  std::map<std::string, MemoryInfo> ROM;
  std::map<std::string, std::string> Components;
  std::vector<UsbDevice> HidDevices;
  std::vector<UsbDevice> UsbComDevices;
  std::vector<ComDevice> ComDevices;
  std::vector<NetDevice> NetDevices;
};

struct HardwareDynamicInfo {
  uint64_t UptimeInSeconds = 0;
  uint64_t CpuLoad = 0;
  MemoryInfo RAM;
  std::map<std::string, MemoryInfo> ROM;
  std::vector<NetDevice> NetDevices;
};

class Hardware {
 public:
  Hardware(const Nox::Logging::Logger& log, std::chrono::seconds cacheDuration,
           std::shared_ptr<Plix10::Services::TimeSource> time, std::shared_ptr<SystemStats> system,
           std::shared_ptr<Nox::Serial::Enumerator::DeviceSource> devices, std::shared_ptr<NetworkSource> network,
           NetworkQueries queries);

  // Never fails: a source that fails is logged and its part left empty.
  Plix10::Services::Result<HardwareList> GetInstalledHardware();
  Plix10::Services::Result<HardwareDynamicInfo> GetDynamicHardwareStat();

 private:
  bool fresh(Plix10::Services::TimeSource::TimePoint madeAt) const;
  void logCacheUse(const char* operation, Plix10::Services::TimeSource::TimePoint madeAt) const;
  void logFailure(const std::string& text, const Plix10::Services::Error& error) const;

  const Nox::Logging::Logger& log_;
  std::chrono::seconds cacheDuration_;
  std::shared_ptr<Plix10::Services::TimeSource> time_;
  std::shared_ptr<SystemStats> system_;
  std::shared_ptr<Nox::Serial::Enumerator::DeviceSource> devices_;
  std::shared_ptr<NetworkSource> network_;
  NetworkQueries queries_;

  std::mutex mu_;
  std::optional<HardwareList> cachedInstalledInfo_;
  Plix10::Services::TimeSource::TimePoint cacheInstalledTimestamp_{};
  std::optional<HardwareDynamicInfo> cachedDynamicInfo_;
  Plix10::Services::TimeSource::TimePoint cacheDynamicTimestamp_{};
};

// The process's one inventory over the running system, made by the first
// call with that caller's logger (which must live as long as the process).
Hardware& GetHardware(const Nox::Logging::Logger& log);

}  // namespace Nox::HardStats
