/*
 * Holds a bounded first-in, first-out queue behind one mutex and one condition variable: producers
 * wait for room, the sending loop for work.
 */
#include "nox/noxa/server/grpc/software/client_session.h"

namespace Nox::Server::Software {

ClientSession::HandOff ClientSession::put(const software_agent::TaskRequest& request,
                                          std::optional<std::chrono::steady_clock::duration> limit) {
  std::unique_lock lock(mutex_);
  const auto room = [&] { return done_ || queue_.size() < kCapacity; };
  if (limit) {
    if (!changed_.wait_for(lock, *limit, room)) return HandOff::TimedOut;
  } else {
    changed_.wait(lock, room);
  }
  // The end wins over free room: once finish() has run, nothing more is queued.
  if (done_) return HandOff::Ended;
  queue_.push_back(request);
  changed_.notify_all();
  return HandOff::Accepted;
}

std::optional<software_agent::TaskRequest> ClientSession::take(const std::function<bool()>& stopped,
                                                               std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  while (queue_.empty()) {
    // Asked only while the queue is empty, so requests already queued are still handed out after
    // stopped() turns true or finish() has run.
    if (stopped()) return std::nullopt;
    changed_.wait_for(lock, period);
  }
  auto request = std::move(queue_.front());
  queue_.pop_front();
  changed_.notify_all();
  return request;
}

void ClientSession::finish() {
  std::lock_guard lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

bool ClientSession::finished() const {
  std::lock_guard lock(mutex_);
  return done_;
}

}  // namespace Nox::Server::Software
