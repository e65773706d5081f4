// A remote-connection server that serves real driver handles: CONNECT makes
// a handle through the public C interface with the settings received and
// opens it, every REQUEST runs as a reflection call on it. It stands for the
// server in end-to-end runs and lets a developer drive a register remotely.
// Listens on 127.0.0.1 only.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RemoteSim {

class ServingServer {
 public:
  ServingServer() = default;
  ~ServingServer();
  ServingServer(const ServingServer&) = delete;
  ServingServer& operator=(const ServingServer&) = delete;

  // Listens on the port (0: one the system chooses); the port, or -1.
  int start(int port);
  void stop();
  int port() const { return port_; }

 private:
  void acceptLoop();
  void serve(int client);

  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex clientsMutex_;
  std::vector<int> clients_;
  std::vector<std::thread> clientThreads_;
};

}  // namespace RemoteSim
