// Addresses of connections that carry a secret (a password, a registration
// secret, a token) or bring code to run. Such a connection never goes over
// plain HTTP, where anyone on the way reads the secret or swaps the code;
// "http://" stays open only towards this machine (tests, local proxies).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Plix10::Services {

// "localhost", an address of 127.0.0.0/8, or ::1 (bracketed or not).
bool isLoopbackHost(std::string_view host);

// The host of an absolute URL ("https://user:pw@[::1]:8443/x" gives "::1");
// empty when the text names no scheme.
std::string urlHost(std::string_view url);

// None for an "https://" address and for an "http://" address on the
// loopback; otherwise an error naming the address (without any credentials
// in it) and what it is for. `purpose` reads as "сервер обновлений".
Error checkSecureAddress(std::string_view url, std::string_view purpose);

// The same check for every redirect of such a connection (a client's
// checkRedirect): a redirect must not take the secret where the address
// itself could not.
std::function<Error(const std::string& location)> secureRedirects(std::string purpose);

}  // namespace Plix10::Services
