#include "nox/noxa/server/grpc/software/client_session.h"

#include <future>

#include <gtest/gtest.h>

#include "nox/noxa/server/grpc/software/stream_registry.h"

namespace Nox::Server::Software {
namespace {

using namespace std::chrono_literals;

software_agent::TaskRequest request(int n) {
  software_agent::TaskRequest r;
  r.set_task_id(std::to_string(n));
  return r;
}

void fill(ClientSession& session) {
  for (size_t i = 0; i < ClientSession::kCapacity; ++i)
    ASSERT_EQ(session.put(request(static_cast<int>(i)), 0s), ClientSession::HandOff::Accepted);
}

// A hand-off into a full queue waits for room, gives up at its limit, and
// ends at once when the stream ends (its entry is then filed again).
TEST(ClientSession, AHandOffIntoAFullQueue) {
  ClientSession session("app");
  fill(session);
  EXPECT_EQ(session.put(request(99), 1ms), ClientSession::HandOff::TimedOut);

  auto waiting = std::async(std::launch::async, [&] { return session.put(request(10)); });
  auto first = session.take([] { return false; }, 10ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->task_id(), "0");
  EXPECT_EQ(waiting.get(), ClientSession::HandOff::Accepted);

  auto abandoned = std::async(std::launch::async, [&] { return session.put(request(11)); });
  session.finish();
  EXPECT_EQ(abandoned.get(), ClientSession::HandOff::Ended);
  EXPECT_EQ(session.put(request(12), 1s), ClientSession::HandOff::Ended);
}

TEST(ClientSession, TheSendingLoopEndsWhenItsCallHas) {
  ClientSession session("app");
  std::atomic<bool> ended{false};
  auto taking = std::async(std::launch::async, [&] { return session.take([&] { return ended.load(); }, 1ms); });
  ended = true;
  EXPECT_FALSE(taking.get());
}

// An application that registered again has a new instance; its pushes
// find the streams of its earlier instances by the cloud's id.
TEST(StreamRegistry, APushFindsTheStreamsOfTheInstanceAndOfItsCloudId) {
  StreamRegistry registry;
  registry.add("old", std::make_shared<ClientSession>("a1", "uid-shop"));
  registry.add("new", std::make_shared<ClientSession>("a2", "uid-shop"));
  registry.add("unknown", std::make_shared<ClientSession>("a3", ""));
  registry.add("other", std::make_shared<ClientSession>("b1", "uid-other"));
  registry.add("unbound", std::make_shared<ClientSession>("", "uid-shop"));
  using Targets = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(registry.targetsOf("a2", "uid-shop"), (Targets{{"a1", {"old"}}, {"a2", {"new"}}}));
  EXPECT_EQ(registry.targetsOf("a3", "uid-shop"), (Targets{{"a1", {"old"}}, {"a2", {"new"}}, {"a3", {"unknown"}}}));
  EXPECT_EQ(registry.targetsOf("", "uid-other"), (Targets{{"b1", {"other"}}}));
  EXPECT_TRUE(registry.targetsOf("", "").empty());
  EXPECT_TRUE(registry.targetsOf("zz", "uid-zz").empty());
}

TEST(StreamRegistry, AReplacedStreamDoesNotRemoveItsSuccessor) {
  StreamRegistry registry;
  auto first = std::make_shared<ClientSession>("app");
  auto second = std::make_shared<ClientSession>("app");
  registry.add("s1", first);
  registry.add("s1", second);
  registry.add("s2", std::make_shared<ClientSession>(""));
  registry.removeIfOwn("s1", first);
  EXPECT_EQ(registry.find("s1"), second);
  using Targets = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(registry.targetsOf("app", ""), (Targets{{"app", {"s1"}}}));
  // A stream opened before its session was bound never gets pushes.
  EXPECT_TRUE(registry.targetsOf("", "").empty());
  registry.removeIfOwn("s1", second);
  EXPECT_FALSE(registry.find("s1"));
}

}  // namespace
}  // namespace Nox::Server::Software
