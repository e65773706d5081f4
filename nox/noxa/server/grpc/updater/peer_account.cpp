#include "nox/noxa/server/grpc/updater/peer_account.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace Nox::Server::Updater {
namespace {

// The port of a peer text "ipv4:127.0.0.1:54321" or "ipv6:[::1]:54321".
long peerPort(const std::string& peer)
{
    const auto colon = peer.rfind(':');
    if (colon == std::string::npos || colon + 1 >= peer.size())
        return -1;
    long port = 0;
    for (size_t i = colon + 1; i < peer.size(); ++i) {
        if (peer[i] < '0' || peer[i] > '9' || port > 65535)
            return -1;
        port = port * 10 + (peer[i] - '0');
    }
    return port <= 65535 ? port : -1;
}

// The port of a table address "0100007F:D431".
long tablePort(const std::string& address)
{
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return -1;
    try {
        return std::stol(address.substr(colon + 1), nullptr, 16);
    } catch (...) {
        return -1;
    }
}

// Only the client's end has the peer's port as its local port; the server's
// own sockets have the listening port there.
long ownerIn(const std::string& path, long port)
{
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        long uid = -1;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (tablePort(local) == port)
            return uid;
    }
    return -1;
}

}  // namespace

long peerOwner(const std::string& peer, const std::string& tableFolder)
{
    const long port = peerPort(peer);
    if (port <= 0)
        return -1;
    for (const char* table : {"/tcp", "/tcp6"}) {
        if (const long uid = ownerIn(tableFolder + table, port); uid >= 0)
            return uid;
    }
    return -1;
}

PeerAccountCheck sameAccountCheck()
{
    // The account the agent started under, whatever it becomes later.
    const long agent = static_cast<long>(geteuid());
    return [agent](const std::string& peer) { return peerOwner(peer) == agent; };
}

}  // namespace Nox::Server::Updater
