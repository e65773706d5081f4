/*
 * Carries bytes between a TCP client and the register on one worker thread. acceptLoop takes a
 * client and stays inside serve until it leaves, so a second client waits in the listen queue.
 * Both loops test running_, which stop clears.
 */
#include "tools/p5sim/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/p5sim/loopback_listener.h"

namespace P5Sim {

int TcpServer::start(int port) {
  int boundPort = 0;
  listener_ = listenOnLoopback(port, 4, boundPort);
  if (listener_ < 0) return -1;
  running_ = true;
  worker_ = std::thread([this] { acceptLoop(); });
  return boundPort;
}

void TcpServer::stop() {
  // The exchange lets one call do the work, so the destructor may follow an explicit stop. The
  // worker is joined before the listener is closed because it still polls that descriptor.
  if (!running_.exchange(false)) return;
  if (worker_.joinable()) worker_.join();
  ::close(listener_);
  listener_ = -1;
}

void TcpServer::acceptLoop() {
  while (running_) {
    pollfd wait{listener_, POLLIN, 0};
    // The 50 ms limit lets an idle loop notice a cleared running_.
    if (::poll(&wait, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    int yes = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    register_.reconnect();
    serve(client);
    ::close(client);
  }
}

void TcpServer::serve(int client) {
  uint8_t buffer[4096];
  while (running_) {
    pollfd wait{client, POLLIN, 0};
    // The wait is short because the register may have output while the client sends nothing.
    const int ready = ::poll(&wait, 1, 1);
    if (ready > 0) {
      const ssize_t count = ::recv(client, buffer, sizeof(buffer), 0);
      if (count <= 0) return;
      register_.feed(buffer, static_cast<size_t>(count));
    }
    const int out = register_.take(buffer, sizeof(buffer), 0, true);
    if (out < 0) return;  // the register dropped the connection
    for (int sent = 0; sent < out;) {
      const ssize_t n = ::send(client, buffer + sent, static_cast<size_t>(out - sent), MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<int>(n);
    }
  }
}

}  // namespace P5Sim
