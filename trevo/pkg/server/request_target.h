// The request target as the request line carries it, read before routing:
// a raw control byte in it is refused (a line end or a zero byte there
// would otherwise reach routing, the static files and the log), and the
// absolute form that a client sends to a proxy ("http://host/path") is
// taken as the origin form "/path" with host as the request's Host.
#pragma once

#include <string>
#include <string_view>

namespace Trevo::Server {

struct RequestTarget {
  // Answered 400, and the connection ends with the answer.
  bool invalid = false;
  // The target was in the absolute form: origin and authority hold its
  // parts ("/path?query", "host:port").
  bool absolute = false;
  std::string origin;
  std::string authority;
};

RequestTarget readRequestTarget(std::string_view target);

}  // namespace Trevo::Server
