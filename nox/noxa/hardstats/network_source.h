// The machine's network interfaces and their byte counters, as the
// operating system gives them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/platform/error.h"

namespace Nox::HardStats {

struct InterfaceAddress {
  std::vector<uint8_t> address;  // 4 or 16 bytes
  int prefixLength = 0;
};

struct NetworkInterface {
  std::string name;
  std::vector<uint8_t> hardwareAddress;  // empty when the interface has none
  std::vector<InterfaceAddress> addresses;
};

struct InterfaceCounters {
  uint64_t receivedBytes = 0;
  uint64_t sentBytes = 0;
};

class NetworkSource {
 public:
  virtual ~NetworkSource() = default;
  // Every interface, up or down, loopback included, in the system's order.
  virtual Plix10::Services::Result<std::vector<NetworkInterface>> interfaces() = 0;
  virtual Plix10::Services::Result<std::map<std::string, InterfaceCounters>> counters() = 0;
};

// getifaddrs and the counters under sysRoot (normally "/sys").
std::unique_ptr<NetworkSource> makeSystemNetworkSource(std::string sysRoot = "/sys");

}  // namespace Nox::HardStats
