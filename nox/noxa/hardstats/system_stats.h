// The operating system's figures the hardware inventory reports, in bytes
// and seconds as the system gives them. Each system's side is one source.
#pragma once

#include <cstdint>
#include <memory>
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

class SystemStats {
 public:
  virtual ~SystemStats() = default;
  virtual Plix10::Services::Result<MemoryBytes> memory() = 0;
  virtual Plix10::Services::Result<std::vector<Partition>> partitions() = 0;
  virtual Plix10::Services::Result<PartitionUsage> usage(const std::string& mountPoint) = 0;
  virtual Plix10::Services::Result<std::vector<Processor>> processors() = 0;
  virtual Plix10::Services::Result<uint64_t> uptimeSeconds() = 0;
  // The overall load in percent since the previous call (the first call:
  // since the source was made); empty when nothing can be measured.
  virtual std::vector<double> cpuLoadSinceLastCall() = 0;
};

// The running system's figures, read under procRoot (normally "/proc").
std::unique_ptr<SystemStats> makeSystemStats(std::string procRoot = "/proc");

}  // namespace Nox::HardStats
