// The operating system's figures the hardware inventory reports, in bytes
// and seconds as the system gives them. Each system's side is one source.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/platform/error.h"

namespace Nox::HardStats {

struct MemoryBytes {
  uint64_t total = 0;
  uint64_t available = 0;
};

struct Partition {
  // The device name the report keys it by ("C:" on Windows, "/dev/sda1" here).
  std::string device;
  std::string mountPoint;
};

struct PartitionUsage {
  uint64_t total = 0;
  uint64_t free = 0;
};

struct Processor {
  std::string id;
  std::string model;
};

// The processors' time counters, all processors together: busy and in all.
struct CpuTimes {
  uint64_t busy = 0;
  uint64_t total = 0;
};

class SystemStats {
 public:
  virtual ~SystemStats() = default;
  virtual Plix10::Services::Result<MemoryBytes> memory() = 0;
  virtual Plix10::Services::Result<std::vector<Partition>> partitions() = 0;
  virtual Plix10::Services::Result<PartitionUsage> usage(const std::string& mountPoint) = 0;
  virtual Plix10::Services::Result<std::vector<Processor>> processors() = 0;
  virtual Plix10::Services::Result<uint64_t> uptimeSeconds() = 0;
  // The overall load in percent since the previous call (the first call:
  // since the first reading the source was given); empty when nothing can
  // be measured.
  virtual std::vector<double> cpuLoadSinceLastCall() = 0;
};

// The counters under procRoot now; empty when they cannot be read.
std::optional<CpuTimes> readCpuTimes(const std::string& procRoot);

// The running system's counters as they were when the program started.
std::optional<CpuTimes> programStartCpuTimes();

// The running system's figures; the first load covers the time since the
// program started.
std::unique_ptr<SystemStats> makeSystemStats();
// The figures read under procRoot, the first load measured against the
// given reading.
std::unique_ptr<SystemStats> makeSystemStats(std::string procRoot, std::optional<CpuTimes> firstReading);

}  // namespace Nox::HardStats
