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

TEST(StreamLimiter, CountsPerPeerAndInAllAndFreesWhatGoes) {
  auto limiter = StreamLimiter::create(3, 2);
  std::vector<StreamLimiter::Slot> held;
  for (const char* peer : {"ipv4:10.0.0.1:1", "ipv6:[::ffff:10.0.0.1]:2"}) held.push_back(*limiter->acquire(peer));
  // The third from one machine is one too many, over either address form.
  EXPECT_FALSE(limiter->acquire("ipv4:10.0.0.1:3"));
  held.push_back(*limiter->acquire("ipv4:10.0.0.2:1"));
  // Three in all: no one gets a fourth.
  EXPECT_FALSE(limiter->acquire("ipv4:10.0.0.3:1"));
  EXPECT_EQ(limiter->open(), 3u);
  held.erase(held.begin());
  EXPECT_EQ(limiter->open(), 2u);
  EXPECT_TRUE(limiter->acquire("ipv4:10.0.0.1:4"));
  held.clear();
  EXPECT_EQ(limiter->open(), 0u);
}

}  // namespace
}  // namespace Nox::Server::Software
