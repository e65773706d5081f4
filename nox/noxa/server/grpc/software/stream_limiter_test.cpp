/*
 * Checks the limiter through its public calls, mostly as tables of steps that each ask for one
 * more stream. Slots granted by a table are kept in a vector, so later steps meet the counts left
 * by earlier ones and the order of rows matters. Limits are small enough for a few steps to reach
 * them, and each test changes those that would hide the bound it is after. Dropping slots from the
 * vector then shows that places come back.
 */
#include "nox/noxa/server/grpc/software/stream_limiter.h"

#include <vector>

#include <gtest/gtest.h>

namespace Nox::Server::Software {
namespace {

TEST(StreamLimiter, OneMachineIsOnePeerWhateverItsPortOrAddressForm) {
  struct Case {
    const char* peer;
    const char* host;
  };
  // Covers plain and percent-encoded brackets, mapped IPv4, an address without a port, a zone
  // suffix that is kept as written, and a peer that is no IP address and comes back unchanged.
  const Case kCases[] = {
      {"ipv4:127.0.0.1:41000", "127.0.0.1"},
      {"ipv6:[::1]:41000", "::1"},
      {"ipv6:%5B::1%5D:41000", "::1"},
      {"ipv6:[::ffff:10.0.0.5]:41000", "10.0.0.5"},
      {"ipv6:%5B::ffff:10.0.0.5%5D:5", "10.0.0.5"},
      {"ipv6:[fe80::1%25eth0]:41000", "fe80::1%25eth0"},
      {"ipv4:10.0.0.5", "10.0.0.5"},
      {"unix:/run/socket", "unix:/run/socket"},
  };
  for (const auto& c : kCases) EXPECT_EQ(peerHost(c.peer), c.host) << c.peer;
}

// The session may be the same for several instances, since it is not counted once an instance is
// named.
StreamLimiter::Caller app(const char* instance, const char* session = "s", const char* peer = "ipv4:127.0.0.1:1") {
  return {peer, session, instance};
}
StreamLimiter::Caller unbound(const char* session, const char* peer = "ipv4:127.0.0.1:1") {
  return {peer, session, {}};
}
StreamLimiter::Caller anonymous(const char* peer) { return {peer, {}, {}}; }

StreamLimiter::Limits smallLimits() {
  StreamLimiter::Limits limits;
  limits.total = 12;
  limits.perCaller = 2;
  limits.unbound = 3;
  limits.anonymousPerConnection = 1;
  limits.anonymous = 2;
  // Set to the total so that it never refuses first; the tables then meet the narrower unbound and
  // anonymous limits.
  limits.withoutApplication = limits.total;
  limits.perRemotePeer = 3;
  limits.remote = 4;
  return limits;
}

// Each step asks for one more stream, on top of every one taken before.
struct Step {
  const char* why;
  StreamLimiter::Caller caller;
  bool taken;
};

// Granted slots move into the caller's vector. Left in the local variable, they would be released
// at the end of each round and no limit would be reached.
void run(StreamLimiter& limiter, const std::vector<Step>& steps, std::vector<StreamLimiter::Slot>& held) {
  for (const auto& step : steps) {
    auto slot = limiter.acquire(step.caller);
    EXPECT_EQ(slot.has_value(), step.taken) << step.why;
    if (slot) held.push_back(std::move(*slot));
  }
}

TEST(StreamLimiter, CountsAStreamAgainstItsCallerNotItsAddress) {
  auto limiter = StreamLimiter::create(smallLimits());
  std::vector<StreamLimiter::Slot> held;
  run(*limiter,
      {
          {"an application", app("a1", "s1"), true},
          {"its second session", app("a1", "s2"), true},
          {"one beyond the application's share, whichever its session", app("a1", "s3"), false},
          {"another application on the same address", app("a2"), true},
          {"an application over IPv6 loopback", app("a3", "s", "ipv6:[::1]:5"), true},
          {"a session bound to no application", unbound("u1"), true},
          {"its second stream", unbound("u1"), true},
          {"its third", unbound("u1"), false},
          {"another unbound session", unbound("u2"), true},
          {"unbound sessions hold their share of all", unbound("u3"), false},
          {"a call without a session", anonymous("ipv4:127.0.0.1:9"), true},
          {"a second on the same connection", anonymous("ipv4:127.0.0.1:9"), false},
          {"one on another connection of the same address", anonymous("ipv4:127.0.0.1:10"), true},
          {"calls without a session hold their share of all", anonymous("ipv4:10.0.0.8:1"), false},
          {"an application beside all of them", app("a4"), true},
      },
      held);
  // Ten of the fifteen steps are granted, below the total of 12, so each refusal above comes from
  // a narrower bound.
  EXPECT_EQ(limiter->open(), 10u);
  // A stream that goes gives its place back.
  held.erase(held.begin());
  // Erasing the first slot takes a1 from 2 streams to 1, so its third session now fits. The vector
  // shifts the rest down by move assignment, which exercises that operator too. The new slot is a
  // temporary and is gone after this line.
  EXPECT_TRUE(limiter->acquire(app("a1", "s3")));
  held.clear();
  EXPECT_EQ(limiter->open(), 0u);
}

// Calls without a session and sessions bound to no application, however
// many connections and sessions they come on, leave the applications
// their part of all.
TEST(StreamLimiter, CallersWithoutAnApplicationLeaveTheApplicationsTheirPart) {
  auto limits = smallLimits();
  limits.anonymousPerConnection = 2;
  limits.anonymous = 3;
  // Two unbound streams and two without a session fill this limit of 4. The next of either kind is
  // refused although its own group stands at 2 of 3, while applications still get in.
  limits.withoutApplication = 4;
  auto limiter = StreamLimiter::create(limits);
  std::vector<StreamLimiter::Slot> held;
  run(*limiter,
      {
          {"an unbound session", unbound("u1"), true},
          {"another", unbound("u2"), true},
          {"a call without a session", anonymous("ipv4:127.0.0.1:1"), true},
          {"a second on its connection", anonymous("ipv4:127.0.0.1:1"), true},
          {"one on another connection, within the calls without a session", anonymous("ipv4:127.0.0.1:2"), false},
          {"another unbound session, within the unbound ones", unbound("u3"), false},
          {"an application", app("a1"), true},
          {"another", app("a2"), true},
      },
      held);
  // Either kind gives its place back to either.
  held.erase(held.begin());
  // Removing u1's slot lowers the shared count from 4 to 3, which makes room for a call without a
  // session.
  EXPECT_TRUE(limiter->acquire(anonymous("ipv4:127.0.0.1:2")));
}

TEST(StreamLimiter, BoundsRemoteMachinesAndEveryoneInAll) {
  auto limits = smallLimits();
  // Raised from 2 so that one local application can hold the 8 streams needed to fill the total.
  limits.perCaller = 10;
  auto limiter = StreamLimiter::create(limits);
  std::vector<StreamLimiter::Slot> held;
  run(*limiter,
      {
          {"a remote application", app("r1", "s", "ipv4:10.0.0.1:1"), true},
          {"a second", app("r2", "s", "ipv4:10.0.0.1:2"), true},
          {"a third over the mapped address", app("r3", "s", "ipv6:[::ffff:10.0.0.1]:3"), true},
          {"one machine's share is taken, whatever its callers", app("r4", "s", "ipv4:10.0.0.1:4"), false},
          {"another machine", app("r5", "s", "ipv4:10.0.0.2:1"), true},
          {"remote machines hold their share of all", app("r6", "s", "ipv4:10.0.0.3:1"), false},
          {"the machine's own applications keep the rest", app("local"), true},
      },
      held);
  // Four remote streams and one local are open, so seven more make 12, the total.
  for (int i = 0; i < 7; ++i) held.push_back(*limiter->acquire(app("local")));
  EXPECT_EQ(limiter->open(), limits.total);
  // This instance holds nothing yet, so only the total can refuse it.
  EXPECT_FALSE(limiter->acquire(app("other")));
  EXPECT_FALSE(limiter->acquire(anonymous("ipv4:127.0.0.1:1")));
}

}  // namespace
}  // namespace Nox::Server::Software
