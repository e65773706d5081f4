// A stand-in for the update server on 127.0.0.1 (an ephemeral port): each
// connection's request is recorded byte for byte (the head and the body its
// Content-Length announces), then the next scripted answer is sent and the
// connection closed. Without a script it answers 200 with an empty body.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Plix10::FiscalPrinter::Quen::UpdaterTest {

// One thread serves one connection at a time, so scripts are used up in the order the connections
// are accepted. Tests call in from their own threads, which is why the scripts and the recorded
// requests are touched under mutex_.
class FakeUpdateServer {
 public:
  struct Script {
    std::string bytes;         // sent as they are
    // Such a connection uses up its script but records no request, so waitForRequests does not
    // count it.
    bool closeAtOnce = false;  // close without reading or answering
    size_t repeatBytes = 0;    // then this many more bytes of 'x'
  };

  FakeUpdateServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, which lets the system pick a free one; getsockname reads the choice back
    // after the bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket already listens and the port is known.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeUpdateServer() {
    // The thread sees the flag when its 50 ms poll ends, or after the connection it is serving.
    // The listener is closed only after the join, so the thread never polls a closed descriptor.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }
  FakeUpdateServer(const FakeUpdateServer&) = delete;
  FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

  int port() const { return port_; }
  static std::string http(int status, const std::string& body, const std::string& reason = "OK") {
    // No Content-Length is sent, so the body ends where the connection closes. That lets
    // repeatBytes extend it without touching the head.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\n\r\n" + body;
  }
  void script(Script answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_.push_back(std::move(answer));
  }
  void answer(int status, const std::string& body) { script({http(status, body)}); }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The bodies of the requests to one path.
  std::vector<std::string> bodies(const std::string& path) const {
    std::vector<std::string> found;
    for (const std::string& request : requests()) {
      // Matches at the start of the request only. The space after the path keeps "/a" from
      // matching a request to "/ab".
      if (request.rfind("POST " + path + " ", 0) != 0) continue;
      const size_t end = request.find("\r\n\r\n");
      // A request cut off inside its head still yields an entry, an empty one, so the list keeps
      // one entry per matching request.
      found.push_back(end == std::string::npos ? std::string() : request.substr(end + 4));
    }
    return found;
  }
  bool waitForRequests(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts every request since the start, not just those that arrive during the wait.
    return changed_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      Script answer{http(200, "")};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!scripts_.empty()) {
          answer = scripts_.front();
          scripts_.pop_front();
        }
      }
      if (!answer.closeAtOnce) {
        const std::string request = readRequest(connection);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(request);
        }
        changed_.notify_all();
        sendAll(connection, answer.bytes);
        const std::string chunk(64 * 1024, 'x');
        // Sends whole chunks of 65536 bytes, so the amount is rounded up: 100000 becomes 131072.
        // The stop flag ends a long answer early.
        for (size_t sent = 0; sent < answer.repeatBytes && !stopping_; sent += chunk.size()) {
          if (!sendAll(connection, chunk)) break;
        }
      }
      ::close(connection);
    }
  }
  static bool sendAll(int connection, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      // MSG_NOSIGNAL turns a client that hung up into an error return; otherwise SIGPIPE could end
      // the whole test process.
      const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  static std::string readRequest(int connection) {
    std::string request;
    char piece[4096];
    for (;;) {
      const size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t at = request.find("Content-Length: ");
        // 16 is the length of "Content-Length: " with its space. A request without this header
        // counts as having no body.
        const size_t length = at == std::string::npos ? 0 : std::strtoul(request.c_str() + at + 16, nullptr, 10);
        // With the blank line found at 96 and a length of 20, the request is whole at 96 + 4 + 20
        // = 120 bytes.
        if (request.size() >= end + 4 + length) return request;
      }
      pollfd waiting{connection, POLLIN, 0};
      // After ten seconds of silence the part received so far is returned, and it is recorded like
      // a whole request.
      if (::poll(&waiting, 1, 10000) <= 0) return request;
      const ssize_t n = ::recv(connection, piece, sizeof piece, 0);
      if (n <= 0) return request;
      request.append(piece, static_cast<size_t>(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Script> scripts_;
  std::vector<std::string> requests_;
};

}  // namespace Plix10::FiscalPrinter::Quen::UpdaterTest
