/*
 * Accepts TCP connections on one thread and serves each on another, answering length-prefixed
 * requests as the current mode dictates. start() launches acceptLoop(), which hands each client to
 * serve(); stop() clears running_, which the loops check, and joins the threads. The mode, answer
 * body, request log and connection list are shared under mutex_, while arrived_ wakes both callers
 * waiting for requests and answers being delayed.
 */
#include "tools/p5sim/framed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>

#include "tools/p5sim/loopback_listener.h"

namespace P5Sim {

namespace {
constexpr size_t kHeaderSize = 30;
constexpr size_t kLengthOffset = 24;
constexpr int kPollMs = 10;
}  // namespace

Bytes FramedServer::header(size_t bodyLength) {
  Bytes out(kHeaderSize, 0);
  const uint8_t signature[] = {0xDD, 0x80, 0xCA, 0xA1, 0x82, 0xA2, 0x00, 0x01};
  std::copy(std::begin(signature), std::end(signature), out.begin());
  // Low byte first: a body of 300 bytes (0x012C) is written as 2C 01. Two bytes carry lengths up
  // to 65535.
  out[kLengthOffset] = static_cast<uint8_t>(bodyLength & 0xFF);
  out[kLengthOffset + 1] = static_cast<uint8_t>(bodyLength >> 8);
  out[26] = 20;
  return out;
}

int FramedServer::start() {
  int boundPort = 0;
  listener_ = listenOnLoopback(0, 8, boundPort);
  if (listener_ < 0) return -1;
  // Set before the thread starts, because acceptLoop() ends as soon as it reads false.
  running_ = true;
  acceptor_ = std::thread([this] { acceptLoop(); });
  return boundPort;
}

void FramedServer::stop() {
  if (!running_.exchange(false)) return;
  // The acceptor goes first: after it has ended, no connection can be added behind the swap below,
  // and nothing polls the listener when it is closed.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads are joined outside the lock because serve() needs mutex_ to record a request or
    // wake from its delay; joining while holding it could deadlock.
    connections.swap(connections_);
  }
  arrived_.notify_all();
  for (std::thread& connection : connections) connection.join();
  ::close(listener_);
  listener_ = -1;
}

void FramedServer::setMode(Mode mode, int delayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
  delayMs_ = delayMs;
}

void FramedServer::setAnswerBody(const Bytes& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerBody_ = body;
}

std::vector<Bytes> FramedServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t FramedServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

size_t FramedServer::connectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectionCount_;
}

bool FramedServer::waitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts requests since construction, so ones that arrived before the call can satisfy the wait
  // at once.
  return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

void FramedServer::acceptLoop() {
  while (running_) {
    pollfd wait{listener_, POLLIN, 0};
    if (::poll(&wait, 1, kPollMs) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    int yes = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    // serve() takes this same lock to record a request, so a recorded request's connection is
    // already counted.
    std::lock_guard<std::mutex> lock(mutex_);
    ++connectionCount_;
    connections_.emplace_back([this, client] {
      serve(client);
      ::close(client);
    });
  }
}

bool FramedServer::readExactly(int client, uint8_t* data, size_t size) {
  size_t received = 0;
  while (received < size) {
    if (!running_) return false;
    pollfd wait{client, POLLIN, 0};
    // A timeout goes round again to look at running_, which bounds how long an idle peer can hold
    // up stop().
    if (::poll(&wait, 1, kPollMs) <= 0) continue;
    const ssize_t count = ::recv(client, data + received, size - received, 0);
    if (count <= 0) return false;
    received += static_cast<size_t>(count);
  }
  return true;
}

bool FramedServer::sendAll(int client, const Bytes& data) {
  for (size_t sent = 0; sent < data.size();) {
    const ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void FramedServer::serve(int client) {
  for (;;) {
    Bytes request(kHeaderSize);
    if (!readExactly(client, request.data(), kHeaderSize)) return;
    const size_t length = request[kLengthOffset] | (size_t{request[kLengthOffset + 1]} << 8);
    request.resize(kHeaderSize + length);
    if (!readExactly(client, request.data() + kHeaderSize, length)) return;

    Mode mode;
    int delayMs;
    Bytes body;
    {
      // The settings are copied as the request is recorded, so a later setMode() affects the next
      // request, and the lock is not held while sending.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      mode = mode_;
      delayMs = delayMs_;
      body = answerBody_;
    }
    arrived_.notify_all();

    Bytes answer = header(body.size());
    switch (mode) {
      case Mode::kClose:
        return;
      case Mode::kSilent:
        continue;
      case Mode::kHeaderOnly:
        if (!sendAll(client, answer)) return;
        continue;
      case Mode::kHalfBody:
        // The header still announces the full length: with the default three-byte body, 3 / 2 = 1
        // byte follows a header that promises 3.
        answer.insert(answer.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(body.size() / 2));
        sendAll(client, answer);
        return;
      case Mode::kDelay: {
        // Waits on the stop as well, so that stopping the server is prompt.
        std::unique_lock<std::mutex> lock(mutex_);
        // Requests on other connections notify arrived_ too; the predicate keeps the delay going
        // until its deadline or the stop.
        arrived_.wait_for(lock, std::chrono::milliseconds(delayMs), [&] { return !running_; });
        if (!running_) return;
        break;
      }
      case Mode::kAnswer:
        break;
    }
    answer.insert(answer.end(), body.begin(), body.end());
    if (!sendAll(client, answer)) return;
  }
}

}  // namespace P5Sim
