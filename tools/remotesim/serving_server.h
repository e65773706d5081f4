// A remote-connection server that serves real driver handles: CONNECT makes
// a handle through the public C interface with the settings received and
// opens it, every REQUEST runs as a reflection call on it. It stands for the
// server in end-to-end runs and lets a developer drive a register remotely.
// Listens on 127.0.0.1 only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RemoteSim {

class ServingServer {
 public:
  // At most this many clients are served at once; a connection beyond them
  // is closed at once, so that a flood of clients cannot exhaust memory.
  static constexpr size_t kDefaultMaxConnections = 64;
  // A client that has not sent a whole packet this long after its last
  // answer (or its connect) is closed, and its register with it: clients
  // that hold their connections and say nothing cannot keep the others out
  // for longer than this. A client inside a request pings every 5 s, but
  // between operations a driver says nothing, so the bound is long: the
  // remote devices' longest default answer wait.
  static constexpr std::chrono::milliseconds kDefaultIdleTimeout = std::chrono::minutes(10);

  explicit ServingServer(size_t maxConnections = kDefaultMaxConnections,
                         std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout)
      : maxConnections_(maxConnections), idleTimeout_(idleTimeout) {}
  ~ServingServer();
  ServingServer(const ServingServer&) = delete;
  ServingServer& operator=(const ServingServer&) = delete;

  // Listens on the port (0: one the system chooses); the port, or -1.
  int start(int port);
  void stop();
  int port() const { return port_; }
  // Clients being served now (a connection's thread and memory are let go
  // when it ends).
  size_t connections() const;

 private:
  struct Connection {
    int socket = -1;
    std::thread thread;
    bool finished = false;
  };

  void acceptLoop();
  void serve(Connection& connection);
  // Joins the threads of connections that ended; clientsMutex_ held.
  void reapFinished(std::vector<std::thread>& ended);

  const size_t maxConnections_;
  const std::chrono::milliseconds idleTimeout_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex clientsMutex_;
  std::list<Connection> connections_;
};

}  // namespace RemoteSim
