// A listening socket on 127.0.0.1 for the simulator's servers.
#pragma once

namespace P5Sim {

// Listens on 127.0.0.1:port (0 lets the system pick); returns the socket,
// or -1, and the port it is bound to in boundPort.
int listenOnLoopback(int port, int backlog, int& boundPort);

}  // namespace P5Sim
