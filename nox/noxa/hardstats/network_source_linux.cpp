// Linux interfaces from getifaddrs (link entries carry the MAC, inet
// entries the addresses) and byte counters from class/net/*/statistics.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "nox/noxa/hardstats/network_source.h"

namespace Nox::HardStats {

using Plix10::Services::Result;

namespace {

// Lets a unique_ptr own the list, so that freeifaddrs runs on every way out of interfaces(). The
// entries and the addresses they point to are gone after that, which is why names and bytes are
// copied into the result.
struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

int prefixLength(const uint8_t* mask, size_t size) {
  int bits = 0;
  for (size_t i = 0; i < size; ++i) bits += __builtin_popcount(mask[i]);
  return bits;
}

// An empty result keeps a counter that is missing or does not start with a number apart from one
// that really stands at zero.
std::optional<uint64_t> readCounter(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The root folder matters to counters() alone; interfaces() asks the running system whatever root
// was given.
class LinuxNetworkSource : public NetworkSource {
 public:
  explicit LinuxNetworkSource(std::string sysRoot) : root_(std::move(sysRoot)) {}

  Result<std::vector<NetworkInterface>> interfaces() override {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return Plix10::Services::newError(std::string("getifaddrs: ") + std::strerror(errno));
    std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);
    std::vector<NetworkInterface> found;
    // getifaddrs gives a separate entry for each address, so entries are merged by name, in order
    // of first appearance. The reference points into the vector and may dangle after the next
    // push_back, so it must not be kept from one entry to the next.
    auto entryFor = [&](const char* name) -> NetworkInterface& {
      auto it = std::find_if(found.begin(), found.end(), [&](const auto& known) { return known.name == name; });
      if (it != found.end()) return *it;
      found.push_back({name, {}, {}});
      return found.back();
    };
    for (ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
      if (!entry->ifa_name) continue;
      NetworkInterface& interface = entryFor(entry->ifa_name);
      // Tested after entryFor, so an interface that has no address at all is still listed.
      if (!entry->ifa_addr) continue;
      switch (entry->ifa_addr->sa_family) {
        case AF_PACKET: {
          const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
          // The reported length can exceed the 8 bytes declared for sll_addr, as with InfiniBand's
          // 20-byte addresses; the cut keeps the copy within the array.
          size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
          // The loopback's all-zero address is no hardware address.
          if (std::any_of(link->sll_addr, link->sll_addr + length, [](uint8_t b) { return b != 0; }))
            interface.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
          break;
        }
        case AF_INET: {
          const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
          // A null netmask stays null through the cast, and the address then counts as a single
          // host with prefix 32.
          const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
          // sin_addr is in network byte order, so its bytes in memory are already in the order in
          // which the address is written.
          const auto* bytes = reinterpret_cast<const uint8_t*>(&address->sin_addr);
          interface.addresses.push_back(
              {{bytes, bytes + 4}, mask ? prefixLength(reinterpret_cast<const uint8_t*>(&mask->sin_addr), 4) : 32});
          break;
        }
        case AF_INET6: {
          const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
          const auto* mask = reinterpret_cast<const sockaddr_in6*>(entry->ifa_netmask);
          const uint8_t* bytes = address->sin6_addr.s6_addr;
          interface.addresses.push_back({{bytes, bytes + 16}, mask ? prefixLength(mask->sin6_addr.s6_addr, 16) : 128});
          break;
        }
        default:
          break;
      }
    }
    return found;
  }

  Result<std::map<std::string, InterfaceCounters>> counters() override {
    std::map<std::string, InterfaceCounters> found;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened does not throw: the loop makes
    // no turn and the error is returned after it.
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "class" / "net", error)) {
      auto received = readCounter(entry.path() / "statistics" / "rx_bytes");
      auto sent = readCounter(entry.path() / "statistics" / "tx_bytes");
      // An interface with just one readable counter is left out, and listNetworks then leaves its
      // traffic at zero. The folder's name is the key by which it looks the interface up.
      if (received && sent) found[entry.path().filename().string()] = {*received, *sent};
    }
    if (error) return Plix10::Services::newError("class/net: " + error.message());
    return found;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

std::unique_ptr<NetworkSource> makeSystemNetworkSource(std::string sysRoot) {
  return std::make_unique<LinuxNetworkSource>(std::move(sysRoot));
}

}  // namespace Nox::HardStats
