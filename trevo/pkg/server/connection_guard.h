// What keeps one local program from starving the services' API: every
// connection has a thread of its own (an idle or slow one never holds up
// another caller), their number is capped, and a connection that takes too
// long to deliver its next request (slow headers, a dribbled body, an idle
// keep-alive) is cut. A connection whose request is being handled is never
// cut: a handler may wait on the network as long as it has to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Trevo::Server {

struct ConnectionLimits {
  // Connections served at once; at the cap the one waiting longest for
  // its request is cut to make room.
  size_t maxConnections = 1024;
  // Longest time from a connection's start, or the end of its last
  // answer, until its next request has arrived whole.
  std::chrono::milliseconds requestDeadline{10000};
};

class ConnectionGuard {
 public:
  explicit ConnectionGuard(ConnectionLimits limits);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // The port the server listens on: its accepted sockets are the ones
  // with this local port.
  void listening(int port);
  // Runs the work of a connection just accepted on a thread of its own
  // once a place is free (the accepting thread waits for it), watching
  // the connection until the work ends.
  void run(std::function<void()> work);
  // Waits until every connection's work has ended.
  void drain();

  // The request of the peer (address, port) reached its handler (busy),
  // or its headers arrived or its answer is done (not busy).
  void handling(const std::string& address, int port, bool busy);

  size_t connections() const;

 private:
  struct Entry {
    int watch = -1;  // a duplicate, so that a cut never hits a reused number
    unsigned long inode = 0;
    std::string address;
    int port = -1;
    std::chrono::steady_clock::time_point since;
    bool busy = false;
  };
  void watchLoop();
  // Cuts the longest-waiting connection that is not being handled; lock held.
  void cutOldestWaiting();
  // The accepted socket that no watched connection owns yet; lock held.
  Entry findAccepted() const;
  void closed(uint64_t connection);

  const ConnectionLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, Entry> entries_;
  uint64_t nextId_ = 0;
  int port_ = -1;
  size_t running_ = 0;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace Trevo::Server
