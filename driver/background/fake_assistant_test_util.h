// Test-only: the local assistant program, a TCP server on a port of its own
// of 127.0.0.1 that accepts the driver's link, writes requests and reads the
// answers. While it lives, links started in the process go to its port, so
// that no test reaches another program's stand-in on the program's fixed port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "driver/background/assistant_routine.h"

namespace Plix10::FiscalPrinter::Assistant::Testing {

class FakeAssistant {
 public:
  static constexpr auto kDeadline = std::chrono::seconds(20);

  FakeAssistant() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    listening_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                 listen(listener_, 8) == 0 &&
                 getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (listening_) AssistantRoutine::setPortForTesting(ntohs(address.sin_port));
  }
  ~FakeAssistant() {
    AssistantRoutine::setPortForTesting(0);
    dropConnection();
    if (listener_ >= 0) close(listener_);
  }
  FakeAssistant(const FakeAssistant&) = delete;
  FakeAssistant& operator=(const FakeAssistant&) = delete;

  bool listening() const { return listening_; }

  // Waits for the link to connect.
  bool accept(std::chrono::milliseconds deadline = kDeadline) {
    if (!waitReadable(listener_, deadline)) return false;
    dropConnection();
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
  }
  // Whether a connection waits to be accepted within the deadline.
  bool connectionPending(std::chrono::milliseconds deadline) { return waitReadable(listener_, deadline); }

  bool send(const std::string& bytes) {
    return connection_ >= 0 &&
           ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Collects bytes until they hold one whole JSON answer (or "null"), the
  // connection ends or the deadline passes; returns what came.
  std::string answer(std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!complete(pending_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !waitReadable(connection_, left)) break;
      char chunk[4096];
      const ssize_t count = recv(connection_, chunk, sizeof(chunk), 0);
      if (count <= 0) {
        closedByPeer_ = true;
        break;
      }
      pending_.append(chunk, static_cast<size_t>(count));
    }
    std::string whole;
    whole.swap(pending_);
    return whole;
  }
  // Sends a request and returns its answer.
  std::string ask(const std::string& request) {
    if (!send(request)) return {};
    return answer();
  }
  // Whether the link closed the connection, reading whatever comes first.
  bool closedByLink(std::chrono::milliseconds deadline = kDeadline) {
    answer(deadline);
    return closedByPeer_;
  }
  void dropConnection() {
    if (connection_ >= 0) close(connection_);
    connection_ = -1;
    pending_.clear();
    closedByPeer_ = false;
  }

 private:
  static bool waitReadable(int descriptor, std::chrono::milliseconds deadline) {
    pollfd wait{descriptor, POLLIN, 0};
    return descriptor >= 0 && poll(&wait, 1, static_cast<int>(deadline.count())) > 0;
  }
  static bool complete(const std::string& text) {
    if (text == "null\n") return true;
    int depth = 0;
    bool seen = false, inString = false, escaped = false;
    for (char c : text) {
      if (inString) {
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          inString = false;
        continue;
      }
      if (c == '"') inString = true;
      if (c == '{') ++depth, seen = true;
      if (c == '}') --depth;
    }
    return seen && depth == 0 && !text.empty() && text.back() == '\n';
  }

  int listener_ = -1;
  int connection_ = -1;
  bool listening_ = false;
  bool closedByPeer_ = false;
  std::string pending_;
};

}  // namespace Plix10::FiscalPrinter::Assistant::Testing
