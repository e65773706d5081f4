// The records of the hardware inventory; sizes are whole MiB (bytes divided
// by 1 048 576, rounded down).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Nox::HardStats {

struct MemoryInfo {
  uint64_t Total = 0;
  uint64_t Free = 0;
};

// Serves USB, HID and plain serial devices alike; DeviceType tells them apart.
struct UsbDevice {
  std::string Name;
  std::string DeviceType;
  std::string Path;
  std::string Version;
  std::string VendorId;
  std::string ProductId;
  std::string SerialNumber;
  std::string ManufacturerName;
};
using ComDevice = UsbDevice;

constexpr uint64_t kBytesPerMiB = 1048576;

// One byte less than 1 MiB gives 0, so a small nonzero amount can read as none.
inline uint64_t toMiB(uint64_t bytes) { return bytes / kBytesPerMiB; }

}  // namespace Nox::HardStats

namespace Nox::HardStats {

struct DnsInfo {
  std::string Primary;
  std::string Secondary;
};

struct IPConfig {
  std::string IP;
  std::string Mask;
  DnsInfo Dns;
  std::string Gateway;
  bool IsDhcp = false;
};

// Whole MiB as well, not bytes.
struct TrafficInfo {
  uint64_t RX = 0;
  uint64_t TX = 0;
};

// TypeConnection holds the interface name, such as "Ethernet 2"; MAC is empty for an interface
// without one.
struct NetDevice {
  std::string TypeConnection;
  // The type is qualified because the member bears the same name.
  std::vector<HardStats::IPConfig> IPConfig;
  std::string MAC;
  HardStats::TrafficInfo TrafficInfo;
};

}  // namespace Nox::HardStats
