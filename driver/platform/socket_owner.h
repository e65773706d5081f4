// Who owns a loopback TCP socket, read from the kernel's socket tables
// (/proc/net/tcp and /proc/net/tcp6). A link that obeys whatever listens on
// a loopback port uses it to accept only a peer of a trusted user.
#pragma once

#include <istream>
#include <optional>

namespace Plix10::Utils {

// The uid column of the row of one table whose local address is
// 127.0.0.1:serverPort (in the IPv6 table as ::ffff:127.0.0.1) and whose
// remote address is 127.0.0.1:clientPort.
std::optional<unsigned> findLoopbackServerOwner(std::istream& table, int serverPort, int clientPort);

}  // namespace Plix10::Utils
