#include "trevo/pkg/server/request_target.h"

#include <strings.h>

namespace Trevo::Server {

namespace {

bool hasControlByte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// The length of an "http://" or "https://" prefix (in any case), or 0.
size_t schemeLength(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"})
    if (target.size() >= scheme.size() && strncasecmp(target.data(), scheme.data(), scheme.size()) == 0)
      return scheme.size();
  return 0;
}

}  // namespace

RequestTarget readRequestTarget(std::string_view target) {
  RequestTarget read;
  if (hasControlByte(target)) {
    read.invalid = true;
    return read;
  }
  const size_t scheme = schemeLength(target);
  if (scheme == 0) return read;
  read.absolute = true;
  target.remove_prefix(scheme);
  const size_t end = target.find_first_of("/?");
  read.authority = std::string(target.substr(0, end));
  // A host that is empty or comes with user information names no server
  // the service could be, and would leave the Host check to guesswork.
  if (read.authority.empty() || read.authority.find('@') != std::string::npos) {
    read.invalid = true;
    return read;
  }
  const std::string_view rest = end == std::string_view::npos ? std::string_view() : target.substr(end);
  read.origin = rest.empty() || rest.front() == '?' ? "/" + std::string(rest) : std::string(rest);
  return read;
}

}  // namespace Trevo::Server
