// What keeps one local program from starving the services' API: every
// connection has a thread of its own (an idle or slow one never holds up
// another caller), their number is capped, and a connection that takes too
// long to deliver its next request (slow headers, a dribbled body, an idle
// keep-alive) is cut. A connection whose request is being handled is never
// cut: a handler may wait on the network as long as it has to. Each
// connection tells the guard its socket itself, so an accept costs the
// guard no search.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Trevo::Server {

struct ConnectionLimits {
  // Connections served at once; at the cap the one waiting longest for
  // its request is cut to make room.
  size_t maxConnections = 1024;
  // Longest time from a connection's start, or the end of its last
  // answer, until its next request has arrived whole.
  std::chrono::milliseconds requestDeadline{10000};
  // Longest wait for one read or one write on a connection's socket.
  std::chrono::milliseconds ioTimeout{5000};
  // Longest wait of an idle kept-alive connection for its next request.
  std::chrono::milliseconds idleTimeout{2000};
};

class ConnectionGuard {
 public:
  explicit ConnectionGuard(ConnectionLimits limits);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Runs the work of a connection just accepted on a thread of its own
  // once a place is free (the accepting thread waits for it, cutting the
  // connection that has waited longest for its request).
  void run(std::function<void()> work);
  // Cuts every connection that is waiting for a request, then waits
  // until every connection's work has ended.
  void drain();

  // Called on the connection's own thread: its socket is watched from
  // here until detach().
  void attach(int socket);
  void detach();
  // The request of this thread's connection reached its handler (busy),
  // or its head arrived or its answer is done (not busy).
  void handling(bool busy);

  size_t connections() const;

 private:
  struct Entry {
    int socket = -1;
    std::chrono::steady_clock::time_point since;
    bool busy = false;
    bool cut = false;
  };
  void watchLoop();
  void cut(Entry& entry);
  // Cuts the longest-waiting connection that is not being handled; lock held.
  void cutOldestWaiting();

  const ConnectionLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, Entry> entries_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace Trevo::Server
