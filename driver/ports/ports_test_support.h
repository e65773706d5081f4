// Helpers for the port tests: the log capture and loopback peers on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/logging/log_capture_test_util.h"

namespace Plix10::Ports::Testing {

using LogCapture = LogTest::LogCapture;

// A listening socket on 127.0.0.1 with a kernel-chosen port.
class Listener {
 public:
  // receiveBuffer > 0 makes the accepted connections' windows that small.
  explicit Listener(int backlog = 4, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(fd_, backlog);
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { closeListener(); }
  int port() const { return port_; }
  // For a server that waits for connections with poll.
  int fd() const { return fd_; }
  int accept() { return ::accept(fd_, nullptr, nullptr); }
  void closeListener() {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 where connections are refused. It stays bound, without
// a listen, until the process ends: a port merely released could be given to
// another program's listener meanwhile, or become a client's own source port
// (a connection to a free port from the same port number reaches itself).
inline int refusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

inline void sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Reads exactly `count` bytes (or less when the peer closes).
inline std::string receiveExactly(int fd, size_t count) {
  std::string bytes;
  char chunk[256];
  while (bytes.size() < count) {
    ssize_t n = ::recv(fd, chunk, std::min(sizeof(chunk), count - bytes.size()), 0);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace Plix10::Ports::Testing
