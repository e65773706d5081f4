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

std::vector<std::string> StreamRegistry::tokensOf(const std::string& id) const {
  std::vector<std::string> tokens;
  if (id.empty()) return tokens;
  std::lock_guard lock(mutex_);
  for (const auto& [sid, stream] : streams_)
    if (stream->id() == id) tokens.push_back(sid);
  return tokens;
}

size_t StreamRegistry::size() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

bool StreamRegistry::waitForSize(size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] { return streams_.size() == count; });
}

}  // namespace Nox::Server::Software
