// The count of open long-lived calls (pings and task streams). Each holds
// a thread for as long as the application keeps it open, so no caller,
// and not all of them together, may take every thread of the machine. A
// stream counts against its caller: the application instance its session
// is bound to, or the session itself; a call without a known session (a
// ping need not name one) counts against a small share of its connection,
// since each application's process has a connection of its own. Every
// application of the machine connects from the same loopback address, so
// an address alone says nothing of who calls; only a remote machine's
// address is bounded as such.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "nox/noxa/logger/logger.h"

namespace Nox::Server::Software {

// How many streams each kind of caller, and all together, may hold.
struct StreamLimits {
  // In all: far above what a machine's applications hold, each keeping
  // a ping and a task stream or two.
  size_t total = 256;
  // One application instance, or one session not bound to any.
  size_t perCaller = 8;
  // The streams of sessions bound to no application, in all: anyone may
  // open a session, so many of them take no more than this.
  size_t unbound = 128;
  // Calls without a known session, on one connection and in all: the
  // pings of the machine's applications reach neither in normal use.
  size_t anonymousPerConnection = 4;
  size_t anonymous = 128;
  // Calls without a known session and streams of sessions bound to no
  // application together: whoever opens those, the applications keep the
  // rest of the total.
  size_t withoutApplication = 192;
  // One remote machine, and all of them together: whatever sessions
  // they open, the machine's own applications keep the rest.
  size_t perRemotePeer = 32;
  size_t remote = 128;
};

class StreamLimiter : public std::enable_shared_from_this<StreamLimiter> {
 public:
  using Limits = StreamLimits;

  // Who opens a stream.
  struct Caller {
    // As the gRPC library names it: one connection, address and port.
    std::string peer;
    // The token of the caller's known session; empty when it has none.
    std::string session;
    // The application instance the session is bound to; empty when none.
    std::string instance;
  };

  // One open stream; counted until it goes.
  class Slot {
   public:
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    ~Slot();

   private:
    friend class StreamLimiter;
    Slot(std::shared_ptr<StreamLimiter> limiter, std::vector<std::string> counters);
    std::shared_ptr<StreamLimiter> limiter_;
    std::vector<std::string> counters_;
  };

  static std::shared_ptr<StreamLimiter> create(Limits limits = {});

  // A slot for a stream of the caller; none when the caller, or a group it
  // belongs to, holds as many as it may.
  std::optional<Slot> acquire(const Caller& caller);
  // The same, with a refusal logged.
  std::optional<Slot> admit(const Caller& caller, const Logging::Logger& log);
  // What a refused stream is answered with.
  static grpc::Status refusal();
  size_t open() const;
  const Limits& limits() const { return limits_; }

 private:
  // A counter the stream adds to, its limit and its name in the log.
  struct Bound {
    std::string counter;
    size_t limit = 0;
    const char* name = "";
  };

  explicit StreamLimiter(Limits limits) : limits_(limits) {}
  std::vector<Bound> boundsOf(const Caller& caller) const;
  // A slot, or none with the first bound the caller has reached.
  std::optional<Slot> take(const Caller& caller, Bound& reached);
  void release(const std::vector<std::string>& counters);

  const Limits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, size_t> held_;
};

// The address of a gRPC peer without its port ("ipv4:10.0.0.5:41000" and
// "ipv6:[::ffff:10.0.0.5]:41000" are both "10.0.0.5"): one machine is one
// peer, whichever of its ports or address forms it uses.
std::string peerHost(const std::string& peer);
// Whether the address (as peerHost gives it) is this machine's loopback.
bool isLoopback(const std::string& host);

}  // namespace Nox::Server::Software
