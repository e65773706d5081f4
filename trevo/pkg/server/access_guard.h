// Who may reach a Trevo local API. Every decision uses the socket's peer
// address; the forwarding headers only feed the log line. Control routes
// answer loopback peers only, and no route under "/api" answers a page
// in the user's browser that belongs to another site, or a page that made
// its own domain name point at this machine.
#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

namespace Trevo::Server {

bool isLoopbackPeer(std::string_view address);

// The host part of a Host header or an origin's authority ("[::1]:80" ->
// "::1", "localhost:19440" -> "localhost").
std::string hostPart(std::string_view authority);

// Whether a request under "/api" is refused: a cross-site browser request
// (an Origin that does not match Host, or Sec-Fetch-Site other than
// "same-origin" or "none"), or a Host naming neither an IP address,
// localhost nor this machine's own name.
bool refusedByBrowserGuard(const httplib::Request& request, const std::string& machineName);

// This machine's own name, as gethostname answers it.
std::string machineName();

}  // namespace Trevo::Server
