#include "tools/remotesim/serving_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/remotesim/packet_io.h"

namespace RemoteSim {
namespace {

using namespace std::chrono_literals;

// Waits for a condition with a generous bound; the bound only decides when
// the test gives up.
template <class Condition>
bool eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

int connectTo(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(socket);
    return -1;
  }
  timeval bound{30, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  return socket;
}

// A header with the protocol's sign that announces `length` body bytes.
std::string header(uint8_t type, uint32_t length) {
  std::string out;
  for (uint32_t value : {0xB65D9C62u}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  }
  out.append(20, '\0');
  out.push_back(7);
  out.push_back(0);
  out.push_back(static_cast<char>(type));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(length >> (8 * i)));
  return out;
}

// The server's answer to a server-information request, or nothing.
bool answersServerInfo(int socket) {
  const std::string request = header(6, 0);
  if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return false;
  Packet answer;
  return readPacket(socket, answer) && answer.type == 0x8E;
}

TEST(PacketIo, AnAnnouncedBodyIsNotAllocatedBeforeItsBytesArrive) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string bytes = header(3, 64u * 1024 * 1024) + std::string(100, 'x');
  ASSERT_EQ(::send(pair[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::shutdown(pair[1], SHUT_WR);
  Packet packet;
  EXPECT_FALSE(readPacket(pair[0], packet));
  EXPECT_LT(packet.body.capacity(), 1024u * 1024) << "the announced 64 MiB was allocated up front";

  ::close(pair[0]);
  ::close(pair[1]);

  // A whole body that arrives in pieces is read whole.
  const std::string body(200000, 'b');
  int second[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
  std::thread feeder([&] {
    const std::string whole = header(3, static_cast<uint32_t>(body.size())) + body;
    for (size_t at = 0; at < whole.size(); at += 4093)
      ::send(second[1], whole.data() + at, std::min<size_t>(4093, whole.size() - at), MSG_NOSIGNAL);
  });
  ASSERT_TRUE(readPacket(second[0], packet));
  feeder.join();
  EXPECT_EQ(packet.type, 3);
  EXPECT_EQ(packet.id, 7);
  EXPECT_TRUE(packet.body == body);
  ::close(second[0]);
  ::close(second[1]);
}

TEST(ServingServer, EndedConnectionsAreLetGoAndTheirNumberIsBounded) {
  ServingServer server(4);
  const int port = server.start(0);
  ASSERT_GT(port, 0);

  // Clients that come and go leave nothing behind. A closed client counts
  // until its serving thread reads the end, so each round waits for that
  // before the next one connects: otherwise four still counted turn the
  // next client away on a slow machine.
  for (int round = 0; round < 50; ++round) {
    const int client = connectTo(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(answersServerInfo(client));
    ::close(client);
    ASSERT_TRUE(eventually([&] { return server.connections() == 0; })) << "round " << round;
  }

  // Four are served; a fifth is closed at once and never served.
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(connectTo(port));
    ASSERT_TRUE(answersServerInfo(held.back()));
  }
  EXPECT_EQ(server.connections(), 4u);
  const int extra = connectTo(port);
  ASSERT_GE(extra, 0);
  EXPECT_FALSE(answersServerInfo(extra));
  ::close(extra);
  EXPECT_EQ(server.connections(), 4u);

  // Once one of them ends, a new client is served again.
  ::close(held.back());
  held.pop_back();
  ASSERT_TRUE(eventually([&] { return server.connections() == 3; }));
  const int next = connectTo(port);
  EXPECT_TRUE(answersServerInfo(next));
  ::close(next);
  for (int socket : held) ::close(socket);
  server.stop();
  EXPECT_EQ(server.connections(), 0u);
}

// Clients that hold every place and say nothing are closed once they have
// been silent for the idle time-out, whatever they stopped at, and a new
// client is served again.
TEST(ServingServer, SilentClientsAtTheCapAreClosedAfterTheIdleTimeOut) {
  ServingServer server(4, 200ms);
  const int port = server.start(0);
  ASSERT_GT(port, 0);
  // Nothing at all, half a header, a header whose body never comes.
  const std::string silences[] = {"", header(6, 0).substr(0, 15), header(3, 100)};
  std::vector<int> silent;
  for (const std::string& bytes : silences) {
    silent.push_back(connectTo(port));
    ASSERT_GE(silent.back(), 0);
    ASSERT_EQ(::send(silent.back(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // One that was served and then fell silent: the time-out counts again
  // from its answer.
  silent.push_back(connectTo(port));
  ASSERT_TRUE(answersServerInfo(silent.back()));

  for (size_t n = 0; n < silent.size(); ++n) {
    char byte = 0;
    EXPECT_EQ(::recv(silent[n], &byte, 1, 0), 0) << "silent client " << n << " was not closed";
  }
  const int next = connectTo(port);
  EXPECT_TRUE(answersServerInfo(next));
  ::close(next);
  for (int socket : silent) ::close(socket);
}

}  // namespace
}  // namespace RemoteSim
