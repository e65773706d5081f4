// The connected task streams by session token, shared by the task service
// (which registers and removes them) and the server (which pushes
// configurations down them).
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nox/noxa/server/grpc/software/client_session.h"

namespace Nox::Server::Software {

class StreamRegistry {
 public:
  // A later stream of the same session replaces the entry.
  void add(const std::string& sid, std::shared_ptr<ClientSession> stream);
  // Removes the entry only while it is still this stream's: a stream that
  // was replaced must not unregister its successor.
  void removeIfOwn(const std::string& sid, const std::shared_ptr<ClientSession>& stream);
  std::shared_ptr<ClientSession> find(const std::string& sid) const;
  // The tokens of the streams bound to the instance id; none for an empty id.
  std::vector<std::string> tokensOf(const std::string& id) const;

  size_t size() const;
  // For tests and tools: waits (real time) until the registry holds count
  // streams; false at the deadline.
  bool waitForSize(size_t count, std::chrono::milliseconds deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<ClientSession>> streams_;
};

}  // namespace Nox::Server::Software
