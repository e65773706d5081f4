// A peer for the driver's framed TCP exchanges (the marking server now, the
// keys server later): a 30-byte header with the body's length at offset 24,
// then the body, in both directions. It listens on 127.0.0.1 at a port the
// system picks, serves each connection on a thread of its own, records and
// counts every request, and can misbehave on demand.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/p5sim/register.h"

namespace P5Sim {

class FramedServer {
 public:
  enum class Mode {
    kAnswer,      // header and body at once
    kDelay,       // header and body after the delay
    kHeaderOnly,  // a header announcing the body, and no body
    kHalfBody,    // the header and the first half of the body, then closes
    kClose,       // closes the connection without a word
    kSilent,      // reads on and never answers
  };

  FramedServer() = default;
  ~FramedServer() { stop(); }
  FramedServer(const FramedServer&) = delete;
  FramedServer& operator=(const FramedServer&) = delete;

  // Returns the port, or -1.
  int start();
  void stop();

  void setMode(Mode mode, int delayMs = 0);
  // The body of every answer; its header carries its length.
  void setAnswerBody(const Bytes& body);

  // Whole requests, header included, in arrival order.
  std::vector<Bytes> requests() const;
  size_t requestCount() const;
  size_t connectionCount() const;
  // Waits until at least `count` requests have arrived; false at the deadline.
  bool waitForRequests(size_t count, int timeoutMs) const;

  static Bytes header(size_t bodyLength);

 private:
  void acceptLoop();
  void serve(int client);
  bool readExactly(int client, uint8_t* data, size_t size);
  bool sendAll(int client, const Bytes& data);

  int listener_ = -1;
  std::atomic<bool> running_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::thread> connections_;
  std::vector<Bytes> requests_;
  size_t connectionCount_ = 0;
  Mode mode_ = Mode::kAnswer;
  int delayMs_ = 0;
  Bytes answerBody_{0x01, 0x02, 0x03};
};

}  // namespace P5Sim
