/*
 * Decides from a socket address whether a peer is on this machine, and from request headers
 * whether a browser request is refused. The guard compares Origin with Host, then reads
 * Sec-Fetch-Site, then checks the name that hostPart cuts from Host; one failed test is enough to
 * refuse.
 */
#include "trevo/pkg/server/access_guard.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <httplib.h>

namespace Trevo::Server {

namespace {

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool isIpAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

bool isLoopbackPeer(std::string_view address) {
  std::string text(address);
  if (text.rfind("::ffff:", 0) == 0) text = text.substr(7);
  in_addr v4{};
  // The first byte alone decides, as the whole 127 block is loopback.
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string hostPart(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    // In "[::1]:80" the bracket closes at index 4, so three characters from index 1 are taken.
    return std::string(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  const auto colon = authority.find(':');
  // More than one colon without brackets: a bare IPv6 address.
  if (colon != std::string_view::npos && authority.find(':', colon + 1) != std::string_view::npos)
    return std::string(authority);
  return std::string(authority.substr(0, colon));
}

std::string machineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool refusedByBrowserGuard(const httplib::Request& request, const std::string& machine) {
  const std::string host = request.get_header_value("Host");
  if (request.has_header("Origin")) {
    std::string origin = request.get_header_value("Origin");
    const auto scheme = origin.find("://");
    const std::string authority = scheme == std::string::npos ? std::string() : origin.substr(scheme + 3);
    // An origin such as "null" has no scheme and leaves an empty authority, which matches no Host
    // that is filled in.
    if (!sameText(authority, host)) return true;
  }
  if (request.has_header("Sec-Fetch-Site")) {
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    if (!sameText(site, "same-origin") && !sameText(site, "none")) return true;
  }
  if (!host.empty()) {
    const std::string name = hostPart(host);
    // A page whose own domain points here sends an Origin equal to Host and passes the first test,
    // so the name itself is checked.
    if (!isIpAddress(name) && !sameText(name, "localhost") && !(machine.size() && sameText(name, machine))) return true;
  }
  return false;
}

}  // namespace Trevo::Server
