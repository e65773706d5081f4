/*
 * Maps session tokens to their connected streams under one mutex. Adding and removing signal a
 * condition variable, which is what waitForSize sleeps on. Lookups hand out shared pointers or
 * copied tokens, so callers work with the result after the lock is released, when an entry may
 * already have been replaced or removed.
 */
#include "nox/noxa/server/grpc/software/stream_registry.h"

namespace Nox::Server::Software {

void StreamRegistry::add(const std::string& sid, std::shared_ptr<ClientSession> stream) {
  std::lock_guard lock(mutex_);
  streams_[sid] = std::move(stream);
  changed_.notify_all();
}

void StreamRegistry::removeIfOwn(const std::string& sid, const std::shared_ptr<ClientSession>& stream) {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(sid);
  // If stream A was replaced by B under the same token, A's late removal finds B here and leaves
  // it alone.
  if (found != streams_.end() && found->second == stream) {
    streams_.erase(found);
    changed_.notify_all();
  }
}

std::shared_ptr<ClientSession> StreamRegistry::find(const std::string& sid) const {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(sid);
  return found == streams_.end() ? nullptr : found->second;
}

// The stream's own methods run under the registry's lock, so they must not call back into the
// registry.
std::map<std::string, std::vector<std::string>> StreamRegistry::targetsOf(const std::string& id,
                                                                          const std::string& cloudId) const {
  std::map<std::string, std::vector<std::string>> targets;
  std::lock_guard lock(mutex_);
  for (const auto& [sid, stream] : streams_) {
    const bool byInstance = !id.empty() && stream->id() == id;
    // A stream without an instance id is skipped even when its cloud id matches, because the
    // result is keyed by instance.
    const bool byCloudId = !cloudId.empty() && stream->cloudId() == cloudId && !stream->id().empty();
    if (byInstance || byCloudId) targets[stream->id()].push_back(sid);
  }
  return targets;
}

size_t StreamRegistry::size() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

bool StreamRegistry::waitForSize(size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  // The mutex is released while waiting, so add and removeIfOwn can proceed. The size must equal
  // count when checked; a larger one does not end the wait.
  return changed_.wait_for(lock, deadline, [&] { return streams_.size() == count; });
}

}  // namespace Nox::Server::Software
