// One connected task stream: the requests waiting to go down it and the
// signal that it has ended. Producers (configuration pushes, put-off tasks
// handed back) put requests in; only the stream's own sending loop takes
// them out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "software_agent.pb.h"

namespace Nox::Server::Software {

class ClientSession {
 public:
  static constexpr size_t kCapacity = 10;

  enum class HandOff { Accepted, TimedOut, Ended };

  explicit ClientSession(std::string id, std::string cloudId = {}) : id_(std::move(id)), cloudId_(std::move(cloudId)) {}
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // The instance id bound to the stream's session when it opened.
  const std::string& id() const { return id_; }
  // The cloud's id of that instance's application; empty when unknown.
  const std::string& cloudId() const { return cloudId_; }

  // Queues the request, waiting while the queue is full: until the stream
  // ends, or at most limit when one is given.
  HandOff put(const software_agent::TaskRequest& request,
              std::optional<std::chrono::steady_clock::duration> limit = std::nullopt);

  // The next request; nullopt once stopped() says so. The sending loop
  // cannot be woken by its call's end, so stopped() is asked every period.
  std::optional<software_agent::TaskRequest> take(const std::function<bool()>& stopped,
                                                  std::chrono::milliseconds period);

  // Fires the stream's end: waiting hand-offs give up.
  void finish();
  bool finished() const;

 private:
  const std::string id_;
  const std::string cloudId_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<software_agent::TaskRequest> queue_;
  bool done_ = false;
};

}  // namespace Nox::Server::Software
