// The name service of the ports: a host name to its first IPv4 address. The
// system's is the default; tests put in their own, so that no name they try
// leaves the machine.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <optional>
#include <string>

namespace Plix10::Ports {

// 0 with the first IPv4 address (none when the answer held none), or the
// resolver's error code (getaddrinfo's).
using HostResolver = std::function<int(const std::string& name, std::optional<in_addr>& address)>;

int systemResolve(const std::string& name, std::optional<in_addr>& address);

}  // namespace Plix10::Ports
