// Serves the simulated register on a TCP port of 127.0.0.1, one connection
// at a time, so that a driver TCP port reaches it like a real register.
#pragma once

#include <atomic>
#include <thread>

#include "tools/p5sim/register.h"

namespace P5Sim {

class TcpServer {
 public:
  explicit TcpServer(Register& reg) : register_(reg) {}
  ~TcpServer() { stop(); }
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free port); returns the port, or -1.
  int start(int port);
  void stop();

 private:
  void acceptLoop();
  void serve(int client);

  Register& register_;
  int listener_ = -1;
  std::atomic<bool> running_{false};
  std::thread worker_;
};

}  // namespace P5Sim
