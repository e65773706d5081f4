// Who may read the agent's access settings: only a process running under
// the agent's own account, found through the system's TCP table.
#pragma once

#include <functional>
#include <string>

namespace Nox::Server::Updater {

// True when the caller at the gRPC peer address ("ipv4:127.0.0.1:54321")
// may have the access settings.
using PeerAccountCheck = std::function<bool(const std::string& peer)>;

// The owning user of the client's end of the connection, read from
// /proc/net/tcp and /proc/net/tcp6; -1 when it is not found.
long peerOwner(const std::string& peer, const std::string& tableFolder = "/proc/net");

// Accepts callers whose connection belongs to this process's effective user
// at the time of the call to this function.
PeerAccountCheck sameAccountCheck();

}  // namespace Nox::Server::Updater
