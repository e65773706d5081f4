/*
 * Asks getaddrinfo for IPv4 stream addresses and copies the first one out before freeing the list;
 * on an error code the caller's address stays untouched.
 */
#include "driver/ports/host_resolver.h"

#include <netdb.h>
#include <sys/socket.h>

namespace Plix10::Ports {

int systemResolve(const std::string& name, std::optional<in_addr>& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answers = nullptr;
  const int code = getaddrinfo(name.c_str(), nullptr, &hints, &answers);
  if (code != 0) return code;
  if (answers && answers->ai_addr) address = reinterpret_cast<sockaddr_in*>(answers->ai_addr)->sin_addr;
  freeaddrinfo(answers);
  return 0;
}

}  // namespace Plix10::Ports
