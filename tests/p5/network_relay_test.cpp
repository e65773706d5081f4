// The network relay behind the C interface: the simulated register, as a
// register without a network of its own, reaches a local server through
// the driver on channel 0xC4.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/relay_peer.h"

namespace {

using P5Sim::Bytes;
using P5Sim::RelayRecord;

constexpr int kWaitMs = 20000;

// A one-connection server on 127.0.0.1: echoes until the other side closes,
// or, with `closeAfter`, sends that many bytes of its own and closes.
class LocalServer {
 public:
  explicit LocalServer(std::string greeting = {}) : greeting_(std::move(greeting)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(fd_, 1);
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string received() {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
  }

 private:
  void serve() {
    pollfd listening{fd_, POLLIN, 0};
    while (!stop_ && ::poll(&listening, 1, 50) <= 0) {
    }
    if (stop_) return;
    const int peer = ::accept(fd_, nullptr, nullptr);
    if (!greeting_.empty()) {
      ::send(peer, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
      ::close(peer);
      return;
    }
    char chunk[512];
    while (!stop_) {
      pollfd one{peer, POLLIN, 0};
      if (::poll(&one, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        received_.append(chunk, static_cast<size_t>(n));
      }
      ::send(peer, chunk, static_cast<size_t>(n), MSG_NOSIGNAL);
    }
    ::close(peer);
  }

  int fd_ = -1;
  int port_ = 0;
  std::string greeting_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
};

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class NetworkRelayThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void open(int ofdChannel, const char* registerChannel) {
    model.with([&](P5Sim::RegisterState& s) {
      s.startup.deviceCode = 57;
      s.settingsGroups.field(P5Sim::kSystemChannel, '(', 'A', 0) = P5Sim::bytesOf(registerChannel);
    });
    const std::wstring settings = L"{\"Model\":57,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                  std::to_wstring(port) + L",\"OfdChannel\":" + std::to_wstring(ofdChannel) + L"}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  void connectSlot(uint8_t slot, int serverPort) {
    relay.send({{static_cast<uint8_t>(0x60 + slot),
                 {static_cast<uint8_t>(serverPort & 0xFF), static_cast<uint8_t>(serverPort >> 8)}},
                {static_cast<uint8_t>(0x70 + slot), bytes("127.0.0.1")}});
  }
  bool stateSeen(uint8_t slot, uint8_t state) {
    return relay.waitFor(
        [&](const std::vector<RelayRecord>& all) {
          for (const RelayRecord& r : all)
            if (r.command == 0x10 + slot && r.value == Bytes{state}) return true;
          return false;
        },
        kWaitMs);
  }
  // Asks for packets of up to 255 bytes, one as each arrives, until `size`
  // bytes of the slot came.
  std::string collect(uint8_t slot, size_t size) {
    std::string joined;
    while (joined.size() < size) {
      const size_t before = relay.count(static_cast<uint8_t>(0x20 + slot));
      relay.send({{static_cast<uint8_t>(0x50 + slot), {255}}});
      if (!relay.waitForCount(static_cast<uint8_t>(0x20 + slot), before + 1, kWaitMs)) break;
      joined.clear();
      for (const RelayRecord& r : relay.records())
        if (r.command == 0x20 + slot) joined.append(r.value.begin(), r.value.end());
    }
    return joined;
  }

  P5Sim::RelayPeer relay{reg};
};

TEST_F(NetworkRelayThroughCInterface, OpeningStartsTheRelayOnlyWhenBothSettingsSayTheDriverCarries) {
  struct Case {
    int ofdChannel;
    const char* registerChannel;
    bool started;
  };
  for (const Case c : {Case{2, "0", true}, Case{1, "0", false}, Case{2, "2", false}}) {
    SCOPED_TRACE(std::to_string(c.ofdChannel) + " " + c.registerChannel);
    relay.clear();
    reg.clearReceived();
    open(c.ofdChannel, c.registerChannel);
    if (c.started) {
      // Its reset record, then version requests until the register confirms.
      ASSERT_TRUE(relay.waitForCount(0x01, 1, kWaitMs));
      EXPECT_EQ(relay.records().front().command, 0x03);
    } else {
      // The reset record would have gone out during the opening.
      for (const P5Sim::Frame& frame : reg.received()) EXPECT_NE(frame.destination, P5Sim::kRelayChannel);
    }
    libplix_close(handle);
  }
}

TEST_F(NetworkRelayThroughCInterface, TheOfdSwitchesAndSetting276StopAndStartIt) {
  open(2, "0");
  ASSERT_TRUE(relay.waitForCount(0x03, 1, kWaitMs));
  ASSERT_EQ(libplix_disable_ofd_channel(handle), 0) << errorText();
  ASSERT_EQ(libplix_enable_ofd_channel(handle), 0) << errorText();
  EXPECT_TRUE(relay.waitForCount(0x03, 2, kWaitMs));

  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, 276);
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_VALUE, 1);
  ASSERT_EQ(libplix_write_device_setting(handle), 0) << errorText();
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, 276);
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_VALUE, 5);
  ASSERT_EQ(libplix_write_device_setting(handle), 0) << errorText();
  EXPECT_TRUE(relay.waitForCount(0x03, 3, kWaitMs));
}

// The register sets a port, connects, sends with buffering on and off,
// takes the server's answer in packets, and sees the close only after the
// data that came before it.
TEST_F(NetworkRelayThroughCInterface, ASlotCarriesBytesUnchangedAndInOrderBothWays) {
  open(2, "0");
  LocalServer echo;
  connectSlot(0, echo.port());
  ASSERT_TRUE(stateSeen(0, 1));

  std::string sent;
  for (int i = 0; i < 700; ++i) sent += static_cast<char>(i * 7);
  relay.send({{0xB0, {1}}});
  // Held back while buffering is on, then written in one piece; the
  // records arrive split across frames.
  relay.send({{0x90, bytes(sent.substr(0, 250))}, {0x90, bytes(sent.substr(250, 250))}}, {3, 200, 257});
  relay.send({{0x90, bytes(sent.substr(500))}, {0xB0, {0}}});
  EXPECT_EQ(collect(0, sent.size()), sent);
  EXPECT_EQ(echo.received(), sent);

  std::string greeting;
  for (int i = 0; i < 600; ++i) greeting += static_cast<char>('a' + i % 26);
  LocalServer talker(greeting);
  connectSlot(1, talker.port());
  ASSERT_TRUE(stateSeen(1, 1));
  EXPECT_EQ(collect(1, greeting.size()), greeting);
  ASSERT_TRUE(stateSeen(1, 0));
  size_t lastData = 0, closed = 0;
  const std::vector<RelayRecord> all = relay.records();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].command == 0x21) lastData = i;
    if (all[i].command == 0x11 && all[i].value == Bytes{0}) closed = i;
  }
  EXPECT_GT(closed, lastData);
}

}  // namespace
