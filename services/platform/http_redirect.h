// The request a redirect leads to. An answer 301, 302, 303, 307 or 308
// with a Location sends the client on, as browsers and the servers' own
// clients expect: 301, 302 and 303 turn any method but GET and HEAD into a
// GET without body; 307 and 308 repeat the method and the body. Credentials
// (Authorization, cookies) go only back to the same scheme, host and port.
#pragma once

#include <string>

#include "services/platform/http_client.h"

namespace Plix10::Services {

// A request follows at most this many redirects.
inline constexpr int kMaxRedirects = 10;

bool isRedirectStatus(int status);

// The next request after `previous` was answered `status` with the
// absolute address `location`.
HttpRequest redirectedRequest(const HttpRequest& previous, int status, const std::string& location);

}  // namespace Plix10::Services
