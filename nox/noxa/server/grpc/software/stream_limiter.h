// The count of open long-lived calls (pings and task streams), in all and
// per peer address: each holds a thread for as long as the application
// keeps it open, so that no peer, and not all of them together, can take
// every thread of the machine.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <grpcpp/grpcpp.h>

#include "nox/noxa/logger/logger.h"

namespace Nox::Server::Software {

class StreamLimiter : public std::enable_shared_from_this<StreamLimiter> {
 public:
  static constexpr size_t kMaxStreams = 128;
  static constexpr size_t kMaxStreamsPerPeer = 32;

  // One open stream; counted until it goes.
  class Slot {
   public:
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    ~Slot();

   private:
    friend class StreamLimiter;
    Slot(std::shared_ptr<StreamLimiter> limiter, std::string peer);
    std::shared_ptr<StreamLimiter> limiter_;
    std::string peer_;
  };

  static std::shared_ptr<StreamLimiter> create(size_t maxStreams = kMaxStreams, size_t maxPerPeer = kMaxStreamsPerPeer);

  // A slot for a stream of the peer (as the gRPC library names it); none
  // when the peer or all peers together hold as many as they may.
  std::optional<Slot> acquire(const std::string& peer);
  // The same, with a refusal logged.
  std::optional<Slot> admit(const std::string& peer, const Logging::Logger& log);
  // What a refused stream is answered with.
  static grpc::Status refusal();
  size_t open() const;

 private:
  StreamLimiter(size_t maxStreams, size_t maxPerPeer) : maxStreams_(maxStreams), maxPerPeer_(maxPerPeer) {}
  void release(const std::string& host);

  const size_t maxStreams_;
  const size_t maxPerPeer_;
  mutable std::mutex mutex_;
  size_t open_ = 0;
  std::map<std::string, size_t> perHost_;
};

// The address of a gRPC peer without its port ("ipv4:10.0.0.5:41000" and
// "ipv6:[::ffff:10.0.0.5]:41000" are both "10.0.0.5"): one machine is one
// peer, whichever of its ports or address forms it uses.
std::string peerHost(const std::string& peer);

}  // namespace Nox::Server::Software
