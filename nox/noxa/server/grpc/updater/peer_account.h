// Who may read the agent's access settings: only a process running under
// the agent's own account, found through the system's TCP table.
#pragma once

#include <functional>
#include <string>

namespace Nox::Server::Updater {

// True when the caller at the gRPC peer address ("ipv4:127.0.0.1:54321"),
// connected to the server's port, may have the access settings.
using PeerAccountCheck = std::function<bool(const std::string& peer, int serverPort)>;

// The owning user of the client's end of the connection, read from
// /proc/net/tcp and /proc/net/tcp6: the established socket whose local end is
// the peer's address and port and whose remote port is the server's; -1 when
// there is none.
long peerOwner(const std::string& peer, int serverPort, const std::string& tableFolder = "/proc/net");

// Accepts callers whose connection belongs to this process's effective user
// at the time of the call to this function.
PeerAccountCheck sameAccountCheck();

}  // namespace Nox::Server::Updater
