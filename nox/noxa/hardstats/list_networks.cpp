/*
 * Builds the device list by joining, per interface name, what the NetworkSource lists, its byte
 * counters, and the gateway, DNS and DHCP answers of NetworkQueries. Each 4- or 16-byte address
 * becomes one IPConfig, and both queries run again for it, so the time taken grows with the number
 * of addresses. Only a failure to list the interfaces fails the whole call; the helpers above it
 * turn raw bytes into text.
 */
#include "nox/noxa/hardstats/list_networks.h"

#include <arpa/inet.h>

#include <array>

namespace Nox::HardStats {

namespace {

bool isMappedIPv4(const std::vector<uint8_t>& address) {
  static const uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return address.size() == 16 && std::equal(kPrefix, kPrefix + 12, address.begin());
}

std::string addressText(const uint8_t* bytes, bool v4) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (!inet_ntop(v4 ? AF_INET : AF_INET6, bytes, text.data(), text.size())) return {};
  return text.data();
}

// The prefix as a mask in address form, as long as the address it belongs to.
std::string maskText(int prefixLength, size_t size) {
  std::array<uint8_t, 16> mask{};
  // A mapped address with a prefix below 96 arrives here as a negative number and ends as an
  // all-zero mask.
  int bits = std::max(0, std::min<int>(prefixLength, int(size) * 8));
  for (size_t i = 0; i < size && bits > 0; ++i, bits -= 8) mask[i] = bits >= 8 ? 0xff : uint8_t(0xff << (8 - bits));
  return addressText(mask.data(), size == 4);
}

}  // namespace

std::string macText(const std::vector<uint8_t>& address) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t byte : address) {
    if (!out.empty()) out += ':';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

Plix10::Services::Result<std::vector<NetDevice>> listNetworks(NetworkSource& source, const NetworkQueries& queries) {
  auto interfaces = source.interfaces();
  if (!interfaces) return interfaces.error();
  // Without counters the traffic stays at zero; the rest is still worth sending.
  auto counters = source.counters();
  std::vector<NetDevice> devices;
  for (const NetworkInterface& interface : *interfaces) {
    NetDevice device;
    device.TypeConnection = interface.name;
    device.MAC = macText(interface.hardwareAddress);
    for (const InterfaceAddress& address : interface.addresses) {
      if (address.address.size() != 4 && address.address.size() != 16) continue;
      bool mapped = isMappedIPv4(address.address);
      bool v4 = address.address.size() == 4 || mapped;
      const uint8_t* bytes = mapped ? address.address.data() + 12 : address.address.data();
      GatewayDns facts = queries.getGatewayDns(interface.name, v4);
      HardStats::IPConfig config;
      config.IP = addressText(bytes, v4);
      // The prefix of a mapped address also counts the 96 bits before its IPv4 part: 120 becomes
      // 24, shown as 255.255.255.0.
      config.Mask = maskText(mapped ? address.prefixLength - 96 : address.prefixLength, v4 ? 4 : 16);
      config.Dns = {facts.primaryDns, facts.secondaryDns};
      config.Gateway = facts.gateway;
      config.IsDhcp = queries.isDHCPEnabled(interface.name, v4);
      device.IPConfig.push_back(std::move(config));
    }
    if (counters) {
      if (auto it = counters->find(interface.name); it != counters->end())
        device.TrafficInfo = {toMiB(it->second.receivedBytes), toMiB(it->second.sentBytes)};
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace Nox::HardStats
