#include "tools/p5sim/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace P5Sim {

int TcpServer::start(int port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return -1;
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 4) != 0) {
    ::close(listener_);
    listener_ = -1;
    return -1;
  }
  socklen_t length = sizeof(address);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  running_ = true;
  worker_ = std::thread([this] { acceptLoop(); });
  return ntohs(address.sin_port);
}

void TcpServer::stop() {
  if (!running_.exchange(false)) return;
  if (worker_.joinable()) worker_.join();
  ::close(listener_);
  listener_ = -1;
}

void TcpServer::acceptLoop() {
  while (running_) {
    pollfd wait{listener_, POLLIN, 0};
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
