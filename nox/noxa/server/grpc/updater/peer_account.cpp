#include "nox/noxa/server/grpc/updater/peer_account.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Nox::Server::Updater {
namespace {

constexpr const char* kEstablished = "01";

// The table's form of a peer text "ipv4:127.0.0.1:54321" or
// "ipv6:[::1]:54321": the address as the kernel prints it (each 32-bit word
// of the network-order bytes as a native integer in upper-case hex), a colon
// and the port in hex. Empty when the text is not such a peer.
std::string tableEndpoint(const std::string& peer, bool& ipv6) {
  const auto colon = peer.rfind(':');
  if (colon == std::string::npos || colon + 1 >= peer.size() || peer.size() - colon > 6) return {};
  long port = 0;
  for (size_t i = colon + 1; i < peer.size(); ++i) {
    if (peer[i] < '0' || peer[i] > '9') return {};
    port = port * 10 + (peer[i] - '0');
  }
  if (port <= 0 || port > 65535) return {};
  std::string host;
  unsigned char bytes[16] = {};
  if (peer.rfind("ipv4:", 0) == 0) {
    host = peer.substr(5, colon - 5);
    ipv6 = false;
    if (inet_pton(AF_INET, host.c_str(), bytes) != 1) return {};
  } else if (peer.rfind("ipv6:[", 0) == 0 && colon >= 7 && peer[colon - 1] == ']') {
    host = peer.substr(6, colon - 7);
    ipv6 = true;
    if (inet_pton(AF_INET6, host.c_str(), bytes) != 1) return {};
  } else {
    return {};
  }
  std::string text;
  char word[9];
  for (int i = 0; i < (ipv6 ? 16 : 4); i += 4) {
    uint32_t value = 0;
    std::memcpy(&value, bytes + i, sizeof value);
    std::snprintf(word, sizeof word, "%08X", value);
    text += word;
  }
  char portText[6];
  std::snprintf(portText, sizeof portText, "%04lX", port);
  return text + ":" + portText;
}

// The port of a table address "0100007F:D431".
long tablePort(const std::string& address) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return -1;
  try {
    return std::stol(address.substr(colon + 1), nullptr, 16);
  } catch (...) {
    return -1;
  }
}

bool sameHex(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

// Only the client's end has the peer's address and port as its local end and
// the server's port as its remote one. A port number alone is not enough:
// sockets of other accounts (or closed ones waiting out their time, which
// show user 0) may use the same local port towards other peers.
long ownerIn(const std::string& path, const std::string& endpoint, int serverPort) {
  std::ifstream table(path);
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    long uid = -1;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (state == kEstablished && sameHex(local, endpoint) && tablePort(remote) == serverPort) return uid;
  }
  return -1;
}

}  // namespace

long peerOwner(const std::string& peer, int serverPort, const std::string& tableFolder) {
  bool ipv6 = false;
  const std::string endpoint = tableEndpoint(peer, ipv6);
  if (endpoint.empty() || serverPort <= 0) return -1;
  if (ipv6) return ownerIn(tableFolder + "/tcp6", endpoint, serverPort);
  if (const long uid = ownerIn(tableFolder + "/tcp", endpoint, serverPort); uid >= 0) return uid;
  // A client on an IPv6 socket reaches an IPv4 server through the mapped
  // address ::ffff:a.b.c.d; its end is listed in the IPv6 table.
  return ownerIn(tableFolder + "/tcp6", "0000000000000000FFFF0000" + endpoint, serverPort);
}

PeerAccountCheck sameAccountCheck() {
  // The account the agent started under, whatever it becomes later.
  const long agent = static_cast<long>(geteuid());
  return [agent](const std::string& peer, int serverPort) { return peerOwner(peer, serverPort) == agent; };
}

}  // namespace Nox::Server::Updater
