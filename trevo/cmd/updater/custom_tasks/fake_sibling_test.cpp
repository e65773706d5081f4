// The fake sibling of the tests (compiled into the test program only).
#include "trevo/cmd/updater/custom_tasks/fake_sibling.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Trevo::Updater::Testing {

namespace {

int listenOnLoopback(int& port) {
  // The address keeps port 0, so the system picks a free port at bind. getsockname then reads it
  // back in network byte order.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 16);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

FakeSibling::FakeSibling(std::string serviceInfoJson) : info_(std::move(serviceInfoJson)) {
  // The listener and the port are set before the thread starts, because serve uses the listener at
  // once and port() must be valid when the constructor returns.
  listener_ = listenOnLoopback(port_);
  thread_ = std::thread([this] { serve(); });
}

FakeSibling::~FakeSibling() {
  // The order matters: the flag ends the loop, the join waits for it, and only then is the
  // listener closed, so serve never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> FakeSibling::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeSibling::serve() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stopping_ even when nobody connects.
    if (::poll(&wait, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    // Cuts at the second space, so "GET /api/v1/service_info HTTP/1.1" becomes "GET
    // /api/v1/service_info".
    const auto line = head.substr(0, head.find(' ', head.find(' ') + 1));
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer or the close, so a client that has seen either will find its
      // request in the list.
      requests_.push_back(line);
    }
    if (line.find("/service_info") != std::string::npos) {
      const auto answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
          "Content-Length: " +
          std::to_string(info_.size()) + "\r\n\r\n" + info_;
      ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    ::close(connection);
  }
}

}  // namespace Trevo::Updater::Testing
