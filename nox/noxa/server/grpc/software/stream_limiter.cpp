/*
 * Keeps a map of named counters and lets a stream open only if every counter it falls under is
 * below its limit. A caller is first turned into a list of bounds, then all of them are checked
 * and raised under one lock. The resulting slot remembers the counter names and lowers the same
 * ones when it is destroyed or assigned over. A slot also shares ownership of the limiter, so the
 * limiter outlives its slots.
 */
#include "nox/noxa/server/grpc/software/stream_limiter.h"

#include "nox/noxa/helpers/masking.h"

namespace Nox::Server::Software {

namespace {

// Shared by boundsOf, which counts under this key, and open, which reads it.
constexpr const char* kTotal = "total";

}  // namespace

// Takes over counts already raised: take increments the counters first, and the slot's part is to
// lower them once.
StreamLimiter::Slot::Slot(std::shared_ptr<StreamLimiter> limiter, std::vector<std::string> counters)
    : limiter_(std::move(limiter)), counters_(std::move(counters)) {}

// Moving empties the other slot's limiter pointer, which is how its destructor knows it has
// nothing to release.
StreamLimiter::Slot::Slot(Slot&& other) noexcept
    : limiter_(std::move(other.limiter_)), counters_(std::move(other.counters_)) {}

StreamLimiter::Slot& StreamLimiter::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    // Gives back the places held so far before their names are overwritten; otherwise they would
    // stay counted for good.
    if (limiter_) limiter_->release(counters_);
    limiter_ = std::move(other.limiter_);
    counters_ = std::move(other.counters_);
  }
  return *this;
}

StreamLimiter::Slot::~Slot() {
  if (limiter_) limiter_->release(counters_);
}

std::shared_ptr<StreamLimiter> StreamLimiter::create(Limits limits) {
  // The constructor is private, so make_shared cannot reach it. The object must be owned by a
  // shared_ptr, since take calls shared_from_this.
  std::shared_ptr<StreamLimiter> limiter(new StreamLimiter(limits));
  return limiter;
}

std::vector<StreamLimiter::Bound> StreamLimiter::boundsOf(const Caller& caller) const {
  const auto host = peerHost(caller.peer);
  // The prefixes keep the kinds of counter apart whatever a value holds.
  std::vector<Bound> bounds{{kTotal, limits_.total, "всего"}};
  if (!caller.instance.empty()) {
    bounds.push_back({"instance:" + caller.instance, limits_.perCaller, "одного приложения"});
  } else {
    if (!caller.session.empty()) {
      bounds.push_back({"session:" + caller.session, limits_.perCaller, "одной сессии"});
      bounds.push_back({"unbound", limits_.unbound, "сессий без приложения"});
    } else {
      // The whole peer, port included, names one connection.
      bounds.push_back({"anonymous@" + caller.peer, limits_.anonymousPerConnection, "без сессии на одном соединении"});
      bounds.push_back({"anonymous", limits_.anonymous, "без сессии"});
    }
    bounds.push_back({"unidentified", limits_.withoutApplication, "без приложения"});
  }
  if (!isLoopback(host)) {
    bounds.push_back({"peer@" + host, limits_.perRemotePeer, "с одного внешнего адреса"});
    bounds.push_back({"remote", limits_.remote, "со всех внешних адресов"});
  }
  return bounds;
}

std::optional<StreamLimiter::Slot> StreamLimiter::acquire(const Caller& caller) {
  Bound reached;
  return take(caller, reached);
}

// Checking and counting share one lock, so two streams cannot both get the last place, and a
// refused one leaves no counter raised.
std::optional<StreamLimiter::Slot> StreamLimiter::take(const Caller& caller, Bound& reached) {
  const auto bounds = boundsOf(caller);
  std::lock_guard lock(mutex_);
  for (const auto& bound : bounds) {
    const auto found = held_.find(bound.counter);
    // A counter absent from the map stands at zero. With a limit of 8, a caller holding 7 gets its
    // eighth stream and one holding 8 is refused.
    if ((found == held_.end() ? 0 : found->second) < bound.limit) continue;
    reached = bound;
    return std::nullopt;
  }
  std::vector<std::string> counters;
  counters.reserve(bounds.size());
  for (const auto& bound : bounds) {
    ++held_[bound.counter];
    counters.push_back(bound.counter);
  }
  return Slot(shared_from_this(), std::move(counters));
}

std::optional<StreamLimiter::Slot> StreamLimiter::admit(const Caller& caller, const Logging::Logger& log) {
  Bound reached;
  auto slot = take(caller, reached);
  if (slot) return slot;
  if (auto entry = log.Warn(); entry.enabled()) {
    const auto who = caller.instance.empty() ? Helpers::MaskText(caller.session) : caller.instance;
    // open() locks the mutex itself, so it must be called after take has let it go. The total
    // logged may therefore differ from the one at the refusal.
    entry.msgf("Отказ в открытии потока для %s (%s): допустимо потоков %s %zu, открыто всего %zu", caller.peer.c_str(),
               who.empty() ? "без сессии" : who.c_str(), reached.name, reached.limit, open());
  }
  return slot;
}

grpc::Status StreamLimiter::refusal() {
  return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "слишком много открытых потоков");
}

void StreamLimiter::release(const std::vector<std::string>& counters) {
  std::lock_guard lock(mutex_);
  for (const auto& counter : counters) {
    const auto found = held_.find(counter);
    // Erasing at zero keeps the map from growing with every session and connection that ever held
    // a stream.
    if (found != held_.end() && --found->second == 0) held_.erase(found);
  }
}

size_t StreamLimiter::open() const {
  std::lock_guard lock(mutex_);
  const auto found = held_.find(kTotal);
  return found == held_.end() ? 0 : found->second;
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
    // With no closing bracket, everything after "ipv6:" is returned.
    if (end == std::string::npos) break;
    auto host = peer.substr(5 + openLength, end - 5 - openLength);
    // An IPv4 peer of the dual-stack listener.
    if (host.compare(0, 7, "::ffff:") == 0 && host.find('.') != std::string::npos) host.erase(0, 7);
    return host;
  }
  return peer.substr(5);
}

// Compares text, so it relies on peerHost having removed the port, the brackets and the "::ffff:"
// of a mapped 127.x address.
bool isLoopback(const std::string& host) { return host == "::1" || host.compare(0, 4, "127.") == 0; }

}  // namespace Nox::Server::Software
