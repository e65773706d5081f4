#include "nox/noxa/server/grpc/software/stream_limiter.h"

namespace Nox::Server::Software {

StreamLimiter::Slot::Slot(std::shared_ptr<StreamLimiter> limiter, std::string peer)
    : limiter_(std::move(limiter)), peer_(std::move(peer)) {}

StreamLimiter::Slot::Slot(Slot&& other) noexcept : limiter_(std::move(other.limiter_)), peer_(std::move(other.peer_)) {}

StreamLimiter::Slot& StreamLimiter::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    if (limiter_) limiter_->release(peer_);
    limiter_ = std::move(other.limiter_);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

StreamLimiter::Slot::~Slot() {
  if (limiter_) limiter_->release(peer_);
}

std::shared_ptr<StreamLimiter> StreamLimiter::create(size_t maxStreams, size_t maxPerPeer) {
  std::shared_ptr<StreamLimiter> limiter(new StreamLimiter(maxStreams, maxPerPeer));
  return limiter;
}

std::optional<StreamLimiter::Slot> StreamLimiter::acquire(const std::string& peer) {
  auto host = peerHost(peer);
  std::lock_guard lock(mutex_);
  auto& held = perHost_[host];
  if (open_ >= maxStreams_ || held >= maxPerPeer_) {
    if (held == 0) perHost_.erase(host);
    return std::nullopt;
  }
  ++held;
  ++open_;
  return Slot(shared_from_this(), std::move(host));
}

std::optional<StreamLimiter::Slot> StreamLimiter::admit(const std::string& peer, const Logging::Logger& log) {
  auto slot = acquire(peer);
  if (!slot)
    log.Warn().msgf("Отказ в открытии потока для %s: открыто потоков %zu, допустимо %zu, с одного адреса %zu",
                    peerHost(peer).c_str(), open(), maxStreams_, maxPerPeer_);
  return slot;
}

grpc::Status StreamLimiter::refusal() {
  return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "слишком много открытых потоков");
}

void StreamLimiter::release(const std::string& host) {
  std::lock_guard lock(mutex_);
  --open_;
  const auto found = perHost_.find(host);
  if (found != perHost_.end() && --found->second == 0) perHost_.erase(found);
}

size_t StreamLimiter::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::string peerHost(const std::string& peer) {
  if (peer.compare(0, 5, "ipv4:") == 0) {
    const auto port = peer.rfind(':');
    return port > 4 ? peer.substr(5, port - 5) : peer.substr(5);
  }
  if (peer.compare(0, 5, "ipv6:") != 0) return peer;
  // The library writes the address in brackets, plain or percent-encoded.
  for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"%5B", "%5D"}}) {
    const size_t openLength = std::char_traits<char>::length(open);
    if (peer.compare(5, openLength, open) != 0) continue;
    const auto end = peer.find(close, 5 + openLength);
    if (end == std::string::npos) break;
    auto host = peer.substr(5 + openLength, end - 5 - openLength);
    // An IPv4 peer of the dual-stack listener.
    if (host.compare(0, 7, "::ffff:") == 0 && host.find('.') != std::string::npos) host.erase(0, 7);
    return host;
  }
  return peer.substr(5);
}

}  // namespace Nox::Server::Software
