/*
 * Checks that a connection notice stuck in an unfinished broker exchange ends as a logged send
 * error and gives its bus thread back. A small socket server on its own thread answers the connect
 * and then reads without replying, so a publish gets no acknowledgement. The test puts a
 * connection request on the bus, waits for the delivery to end, and then looks for the error line
 * in the memory log.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/client/mqtt/listener_test_peers.h"

namespace Nox::Mqtt {
namespace {

using namespace Testing;
namespace Topics = Bus::Topics;

// A broker that accepts the session and then never completes an exchange:
// a QoS 2 message sent to it stays in flight for good, as one does whose
// connection object was replaced while it was under way.
class StallingBroker {
 public:
  StallingBroker() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    // The address left the port at zero, so the kernel chose a free one; it is read back here for
    // url().
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StallingBroker() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Wakes a read blocked in serve() so that the join can finish. The descriptor is closed after
    // the join, so the thread does not read a number that was already reused.
    if (session_ >= 0) ::shutdown(session_, SHUT_RDWR);
    thread_.join();
    if (session_ >= 0) ::close(session_);
  }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    session_ = ::accept(listener_, nullptr, nullptr);
    if (session_ < 0) return;
    char buffer[512];
    if (::read(session_, buffer, sizeof buffer) <= 0) return;
    // Packet type 0x20, two bytes to follow, no flags, return code 0: the session is accepted.
    const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
    if (::write(session_, connack, sizeof connack) != sizeof connack) return;
    while (!stopping_ && ::read(session_, buffer, sizeof buffer) > 0) {
    }
  }

  int listener_ = -1;
  // Written by the serving thread and read by the destructor, hence atomic.
  std::atomic<int> session_{-1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST(ConnectionNoticeTest, ANoticeWhoseExchangeNeverCompletesIsAFailedSendAndFreesItsBusThread) {
  auto lines = std::make_shared<Logging::MemoryWriter>();
  auto log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withStandardError(lines)});
  log->SetLevel(0);
  auto bus = Bus::NewEventBus(log);
  StallingBroker broker;
  Client client(broker.url(), kAuid, kToken, "s1", *log);
  ASSERT_EQ(client.Connect(Plix10::Services::Context()), nullptr);
  TestIdentity identity;
  ListenerOptions options;
  // A fixed answer keeps the software inventory of the test machine out of the timing.
  options.readOs = [] {
    return Plix10::Services::Result<SoftStats::OsInfo>(SoftStats::OsInfo{"linux", "Debian", "12", "", "x86_64"});
  };
  Listener listener(client, identity.view(), bus, *log, options);

  Bus::BusinessApp app;
  app.AppUID = "G1";
  bus->Publish(Topics::kConnInitRequest, std::vector<Bus::BusinessApp>{app});
  // Before, the delivery waited for the broker without a limit and never ended.
  EXPECT_TRUE(bus->waitForDeliveries(kGenerous));
  EXPECT_TRUE(eventually([&] {
    for (const auto& line : lines->lines())
      if (line.find("Ошибка отправки в ****/connection_init данных") != std::string::npos) return true;
    return false;
  }));
}

}  // namespace
}  // namespace Nox::Mqtt
