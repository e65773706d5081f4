/*
 * Finds the user behind the server end of a loopback connection by scanning the kernel's TCP
 * tables row by row. Each row's two endpoints are compared with the wanted ports, and the uid
 * column of the first match is the answer.
 */
#include "driver/platform/socket_owner.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/platform/host_platform.h"

namespace Plix10::Utils {

namespace {

// "0100007F:1900" (IPv4) or "0000000000000000FFFF00000100007F:1900" (IPv6):
// the address as the kernel prints its stored bytes, then the port in hex.
bool isLoopbackEndpoint(const std::string& text, int port) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  std::string address = text.substr(0, colon);
  if (address.size() == 32) {
    // An IPv4-mapped address: 24 digits of prefix, then the same eight digits the IPv4 table would
    // show.
    if (address.compare(0, 24, "0000000000000000FFFF0000") != 0) return false;
    address = address.substr(24);
  }
  if (address.size() != 8) return false;
  char* end = nullptr;
  const unsigned long stored = std::strtoul(address.c_str(), &end, 16);
  if (*end != '\0') return false;
  const unsigned long printedPort = std::strtoul(text.c_str() + colon + 1, &end, 16);
  if (*end != '\0') return false;
  in_addr value{};
  value.s_addr = static_cast<in_addr_t>(stored);
  return value.s_addr == htonl(INADDR_LOOPBACK) && printedPort == static_cast<unsigned long>(port);
}

}  // namespace

std::optional<unsigned> findLoopbackServerOwner(std::istream& table, int serverPort, int clientPort) {
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    // The uid is the eighth field; a row too short to have it is skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    // Both ends must match in this order. The client's own row carries the same ports swapped, and
    // a listener has no loopback peer, so neither is taken.
    if (!isLoopbackEndpoint(local, serverPort) || !isLoopbackEndpoint(remote, clientPort)) continue;
    char* end = nullptr;
    const unsigned long owner = std::strtoul(uid.c_str(), &end, 10);
    if (*end == '\0' && !uid.empty()) return static_cast<unsigned>(owner);
  }
  return std::nullopt;
}

unsigned HostPlatform::processUser() { return static_cast<unsigned>(geteuid()); }

std::optional<unsigned> LinuxHostPlatform::loopbackServerOwner(int serverPort, int clientPort) {
  // A connection accepted by an IPv6 socket is listed in the second table even when the peer uses
  // IPv4.
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(path);
    if (!table) continue;
    if (std::optional<unsigned> owner = findLoopbackServerOwner(table, serverPort, clientPort)) return owner;
  }
  return std::nullopt;
}

}  // namespace Plix10::Utils
