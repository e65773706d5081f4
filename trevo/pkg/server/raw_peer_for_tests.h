// A peer on a plain loopback socket, for the requests that the HTTP client
// will not send: bodies in chunks without end, requests without a length,
// several requests in one write.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace Trevo::Server::Testing {

inline int connectLoopback(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  timeval bound{30, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  return socket;
}

// What the server sent until it closed the connection (or 30 s passed).
inline std::string readToEnd(int socket) {
  std::string answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(got));
  return answer;
}

// Sends bytes at once and answers all the server sent until it closed.
inline std::string exchange(int port, const std::string& bytes) {
  const int socket = connectLoopback(port);
  if (socket < 0) return "<no connection>";
  ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answer = readToEnd(socket);
  ::close(socket);
  return answer;
}

struct ChunkedOutcome {
  std::string answer;  // what the server sent before it closed
  size_t sent = 0;     // body bytes the server let in, of the total
};

// Sends head (which announces chunks), then a body of total bytes in chunks
// of 64 KiB, and stops sending as soon as the server answers or closes.
inline ChunkedOutcome sendChunkedUntilAnswered(int port, const std::string& head, size_t total) {
  ChunkedOutcome outcome;
  const int socket = connectLoopback(port);
  if (socket < 0) return outcome;
  ::send(socket, head.data(), head.size(), MSG_NOSIGNAL);
  char size[16];
  std::snprintf(size, sizeof size, "%x\r\n", 64 * 1024);
  const std::string chunk = size + std::string(64 * 1024, 'a') + "\r\n";
  size_t offset = 0;  // within the chunk on its way
  while (outcome.sent < total) {
    pollfd watched{socket, POLLIN | POLLOUT, 0};
    if (::poll(&watched, 1, 30000) <= 0 || (watched.revents & (POLLIN | POLLHUP | POLLERR))) break;
    const ssize_t put = ::send(socket, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      break;
    }
    offset += static_cast<size_t>(put);
    if (offset == chunk.size()) {
      offset = 0;
      outcome.sent += 64 * 1024;
    }
  }
  if (outcome.sent >= total) ::send(socket, "0\r\n\r\n", 5, MSG_NOSIGNAL);
  outcome.answer = readToEnd(socket);
  ::close(socket);
  return outcome;
}

}  // namespace Trevo::Server::Testing
