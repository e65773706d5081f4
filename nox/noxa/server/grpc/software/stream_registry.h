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
  // The tokens of the streams a push for an application goes to, by the
  // instance each is bound to: the streams of the instance id, and those
  // of any instance with the application's cloud id, since an application
  // that registers again gets a new instance while its open stream stays
  // bound to the one it opened with. Empty ids match nothing.
  std::map<std::string, std::vector<std::string>> targetsOf(const std::string& id, const std::string& cloudId) const;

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
