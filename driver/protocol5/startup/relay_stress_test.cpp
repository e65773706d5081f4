// All four slots at once: data both ways while connections close, from the
// register's side and from the server's, in the middle of the traffic and
// after it. Nothing may deadlock, and what the register receives on each
// connection is exactly what the server sent, in order.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/startup/relay_test_support.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using namespace RelayTest;

constexpr int kSlots = 4;
constexpr int kRounds = 6;
constexpr size_t kPayload = 3000;
constexpr size_t kRecordSize = 200;

// Echoes every connection; with `closeAfter` it closes a connection once it
// has echoed that many bytes.
class EchoServer {
 public:
  explicit EchoServer(size_t closeAfter = 0) : closeAfter_(closeAfter) {
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~EchoServer() {
    running_ = false;
    acceptor_.join();
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto& connection : connections_) connection.join();
  }
  int port() const { return listener_.port(); }

 private:
  void acceptLoop() {
    while (running_) {
      const int peer = acceptWithin(50);
      if (peer < 0) continue;
      std::lock_guard<std::mutex> guard(mutex_);
      connections_.emplace_back([this, peer] { echo(peer); });
    }
  }
  int acceptWithin(int ms) {
    pollfd one{listener_.fd(), POLLIN, 0};
    if (::poll(&one, 1, ms) <= 0) return -1;
    return acceptBounded(listener_);
  }
  void echo(int peer) {
    size_t echoed = 0;
    char chunk[512];
    while (true) {
      const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      Ports::Testing::sendAll(peer, std::string(chunk, static_cast<size_t>(n)));
      echoed += static_cast<size_t>(n);
      if (closeAfter_ > 0 && echoed >= closeAfter_) break;
    }
    ::close(peer);
  }

  const size_t closeAfter_;
  Ports::Testing::Listener listener_{16};
  std::atomic<bool> running_{true};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

enum class Ending { kRegisterCloses, kServerCloses, kRegisterClosesMidFlow };

Ending endingOf(int round) { return static_cast<Ending>(round % 3); }

std::string payloadOf(int slot, int round) {
  std::string bytes(kPayload, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + slot * 7 + round * 13) & 0xFF);
  return bytes;
}

// What the register saw of one slot, cut at each "connected" record: the
// data of every connection, and whether a "closed" record ended it with no
// data after it.
struct Connection {
  std::string data;
  bool closed = false;
  bool dataAfterClose = false;
};

std::vector<Connection> connectionsOf(const std::vector<E2U_TLV>& records, int slot) {
  std::vector<Connection> connections;
  bool dataBeforeAnyConnection = false;
  for (const E2U_TLV& r : records) {
    if (r.command == 0x10 + slot && !r.value.empty()) {
      if (r.value[0] == 1) {
        connections.emplace_back();
      } else if (!connections.empty()) {
        connections.back().closed = true;
      }
    } else if (r.command == 0x20 + slot) {
      if (connections.empty()) {
        dataBeforeAnyConnection = true;
        continue;
      }
      connections.back().data += text(r.value);
      if (connections.back().closed) connections.back().dataAfterClose = true;
    }
  }
  EXPECT_FALSE(dataBeforeAnyConnection) << "slot " << slot;
  return connections;
}

// One slot driven as the register drives it, round after round.
class SlotDriver {
 public:
  SlotDriver(EthernetOverDriver& relay, FakeLink& link, int slot, int echoPort, int closingPort)
      : relay_(relay), link_(link), slot_(slot), echoPort_(echoPort), closingPort_(closingPort) {}

  // False at the first wait that runs out.
  bool run() {
    for (int round = 0; round < kRounds; ++round)
      if (!runRound(round)) return false;
    return true;
  }

 private:
  bool runRound(int round) {
    const Ending ending = endingOf(round);
    const int port = ending == Ending::kServerCloses ? closingPort_ : echoPort_;
    put(0x60, std::string{static_cast<char>(port & 0xFF), static_cast<char>(port >> 8)});
    put(0x70, "127.0.0.1");
    if (!link_.waitUntil([&](const auto& all) { return connectedCount(all) > static_cast<size_t>(round); }))
      return false;

    const std::string payload = payloadOf(slot_, round);
    for (size_t at = 0; at < payload.size(); at += kRecordSize) {
      put(0x90, payload.substr(at, kRecordSize));
      if (ending == Ending::kRegisterClosesMidFlow && at >= payload.size() / 2) {
        put(0x80);
        return true;
      }
      put(0x50, "\xFF");  // both directions at once
    }
    while (true) {
      const auto records = link_.records();
      const std::vector<Connection> seen = connectionsOf(records, slot_);
      if (seen.size() == static_cast<size_t>(round) + 1 && seen.back().data.size() >= payload.size()) break;
      const size_t before = dataCount(records);
      put(0x50, "\xFF");
      if (!link_.waitUntil([&](const auto& all) { return dataCount(all) > before; })) return false;
    }
    if (ending == Ending::kRegisterCloses) {
      put(0x80);
      return true;
    }
    return link_.waitUntil([&](const auto& all) {
      const std::vector<Connection> seen = connectionsOf(all, slot_);
      return seen.size() == static_cast<size_t>(round) + 1 && seen.back().closed;
    });
  }
  void put(int family, const std::string& value = {}) {
    relay_.onDataReceived(record(static_cast<uint8_t>(family + slot_), value));
  }
  size_t connectedCount(const std::vector<E2U_TLV>& all) const {
    size_t n = 0;
    for (const E2U_TLV& r : all) n += r.command == 0x10 + slot_ && !r.value.empty() && r.value[0] == 1;
    return n;
  }
  size_t dataCount(const std::vector<E2U_TLV>& all) const {
    size_t n = 0;
    for (const E2U_TLV& r : all) n += r.command == 0x20 + slot_;
    return n;
  }

  EthernetOverDriver& relay_;
  FakeLink& link_;
  const int slot_;
  const int echoPort_;
  const int closingPort_;
};

TEST(EthernetOverDriverStress, FourSlotsCloseWhileDataFlowsBothWaysWithoutDeadlockOrLoss) {
  EchoServer echo;
  EchoServer closing(kPayload);
  FakeLink link;
  EthernetOverDriver relay(&link, 61, quick());
  relay.start();
  relay.onDataReceived(record(0x40, "\x03"));

  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  std::vector<bool> succeeded(kSlots, false);
  std::vector<std::thread> drivers;
  for (int slot = 0; slot < kSlots; ++slot) {
    drivers.emplace_back([&, slot] {
      SlotDriver driver(relay, link, slot, echo.port(), closing.port());
      const bool ok = driver.run();
      std::lock_guard<std::mutex> guard(mutex);
      succeeded[static_cast<size_t>(slot)] = ok;
      ++done;
      finished.notify_all();
    });
  }
  {
    // A deadlock would hang the joins below: end the program with a
    // message instead of waiting for the test runner's own limit.
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, std::chrono::minutes(3), [&] { return done == kSlots; })) {
      std::fprintf(stderr, "relay stress: the slots did not finish; deadlock suspected\n");
      std::abort();
    }
  }
  for (auto& driver : drivers) driver.join();
  relay.stop();

  const std::vector<E2U_TLV> records = link.records();
  for (int slot = 0; slot < kSlots; ++slot) {
    EXPECT_TRUE(succeeded[static_cast<size_t>(slot)]) << "slot " << slot;
    const std::vector<Connection> connections = connectionsOf(records, slot);
    ASSERT_EQ(connections.size(), static_cast<size_t>(kRounds)) << "slot " << slot;
    for (int round = 0; round < kRounds; ++round) {
      const Connection& connection = connections[static_cast<size_t>(round)];
      const std::string payload = payloadOf(slot, round);
      SCOPED_TRACE("slot " + std::to_string(slot) + " round " + std::to_string(round));
      EXPECT_FALSE(connection.dataAfterClose);
      if (endingOf(round) == Ending::kRegisterClosesMidFlow) {
        // Cut short by the register: what came is the start of what was sent.
        EXPECT_EQ(connection.data, payload.substr(0, connection.data.size()));
      } else {
        EXPECT_EQ(connection.data, payload);
      }
      EXPECT_EQ(connection.closed, endingOf(round) == Ending::kServerCloses);
    }
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
