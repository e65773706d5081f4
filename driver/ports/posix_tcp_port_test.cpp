#include "driver/ports/posix_tcp_port.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ports/ports_test_support.h"
#include "driver/ports/posix_fast_tcp_port.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {
namespace {

using Testing::Listener;
using Testing::LogCapture;
using Testing::refusedPort;

std::string asText(const unsigned char* bytes, int count) {
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(count, 0)));
}

template <typename Port>
std::unique_ptr<Port> connectedPort(int port, int timeout) {
  auto tcp = std::make_unique<Port>("TCP");
  tcp->setHost(L"127.0.0.1");
  tcp->setPort(port);
  tcp->open();
  tcp->setWaitTimeouts(timeout, 100, 0);
  return tcp;
}

int openError(TcpPort& port) {
  try {
    port.open();
  } catch (const Utils::Exception& error) {
    EXPECT_TRUE(error.description().empty());
    return error.code();
  }
  return 0;
}

void resetConnection(int fd) {
  linger hard{1, 0};  // close with RST, as a register that drops the link
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  ::close(fd);
}

TEST(PosixTcpPort, ReadsReturnRequestedCountsAndKeepTheRest) {
  Listener listener;
  auto port = connectedPort<PosixTcpPort>(listener.port(), 20000);
  const int peer = listener.accept();
  Testing::sendAll(peer, "0123456789AB");

  unsigned char buffer[16] = {};
  ASSERT_EQ(port->read(buffer, 5), 5);
  EXPECT_EQ(asText(buffer, 5), "01234");
  ASSERT_EQ(port->read(buffer, 7), 7);
  EXPECT_EQ(asText(buffer, 7), "56789AB");
  ::close(peer);
}

TEST(PosixTcpPort, BytesArrivingInPiecesAreReturnedTogether) {
  Listener listener;
  auto port = connectedPort<PosixTcpPort>(listener.port(), 20000);
  const int peer = listener.accept();
  std::thread sender([&] {
    Testing::sendAll(peer, "abc");
    Testing::sendAll(peer, "defg");
  });
  unsigned char buffer[8] = {};
  EXPECT_EQ(port->read(buffer, 7), 7);
  EXPECT_EQ(asText(buffer, 7), "abcdefg");
  sender.join();
  ::close(peer);
}

TEST(PosixTcpPort, NoDataUntilTheTimeoutReadsZero) {
  Listener listener;
  auto port = connectedPort<PosixTcpPort>(listener.port(), 150);
  const int peer = listener.accept();
  unsigned char buffer[4];
  EXPECT_EQ(port->read(buffer, 4), 0);
  EXPECT_TRUE(port->isOpened());
  ::close(peer);
}

// The waits are a minute long: only an interruption can end a read within
// the deadlines below.
TEST(PosixFastTcpPort, AnInterruptionEndsAnIdleWaitButNoRequestsRead) {
  Listener listener;
  auto port = connectedPort<PosixFastTcpPort>(listener.port(), 60000);
  const int peer = listener.accept();
  unsigned char buffer[4] = {};
  auto readsWithin = [&](int size, int seconds) {
    auto reading = std::async(std::launch::async, [&] { return port->read(buffer, size); });
    return std::make_pair(reading.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready,
                          std::move(reading));
  };

  // An idle look in progress ends, as if nothing came, and the link stays up.
  port->setReturnIfNoData(true);
  auto idle = std::async(std::launch::async, [&] { return port->read(buffer, 1); });
  port->interruptIdleWait();
  ASSERT_EQ(idle.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(idle.get(), 0);
  EXPECT_TRUE(port->isOpened());

  // A request's own read waits for its answer through a pending interruption.
  port->setReturnIfNoData(false);
  port->interruptIdleWait();
  std::thread answer([&] { Testing::sendAll(peer, "ok"); });
  auto [answered, reading] = readsWithin(2, 20);
  answer.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(reading.get(), 2);
  EXPECT_EQ(asText(buffer, 2), "ok");

  // The interruption is still there for the next idle look.
  port->setReturnIfNoData(true);
  auto [ended, next] = readsWithin(1, 20);
  ASSERT_TRUE(ended);
  EXPECT_EQ(next.get(), 0);
  ::close(peer);
}

// Watching reads nothing: what came stays for the read, an idle watch ends
// empty-handed, an interruption ends it at once, and bytes the port already
// holds are reported to the reader rather than waited for.
TEST(PosixFastTcpPort, WatchingAnIdlePortReadsNothing) {
  Listener listener;
  auto port = connectedPort<PosixFastTcpPort>(listener.port(), 60000);
  const int peer = listener.accept();
  EXPECT_FALSE(port->waitReadable(20));
  EXPECT_FALSE(port->hasBufferedInput());

  auto watch = std::async(std::launch::async, [&] { return port->waitReadable(60000); });
  port->interruptIdleWait();
  ASSERT_EQ(watch.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(watch.get());

  Testing::sendAll(peer, "abc");
  EXPECT_TRUE(port->waitReadable(60000));
  unsigned char buffer[4] = {};
  ASSERT_EQ(port->read(buffer, 1), 1);
  EXPECT_EQ(asText(buffer, 1), "a");
  EXPECT_TRUE(port->hasBufferedInput());
  ASSERT_EQ(port->read(buffer, 2), 2);
  EXPECT_EQ(asText(buffer, 2), "bc");
  EXPECT_FALSE(port->hasBufferedInput());

  ::close(peer);  // a hang-up is something for the read to find
  EXPECT_TRUE(port->waitReadable(60000));
}

TEST(PosixTcpPort, PeerCloseGivesBufferedBytesThenMinusOne) {
  LogCapture log;
  Listener listener;
  auto port = connectedPort<PosixTcpPort>(listener.port(), 20000);
  const int peer = listener.accept();
  Testing::sendAll(peer, "abcdef");
  ::close(peer);

  unsigned char buffer[16] = {};
  ASSERT_EQ(port->read(buffer, 2), 2);
  ASSERT_EQ(port->read(buffer, 16), 4);  // the rest, then the close ends the wait
  EXPECT_EQ(asText(buffer, 4), "cdef");
  EXPECT_EQ(port->read(buffer, 1), -1);
  EXPECT_EQ(port->read(buffer, 1), -1);
  EXPECT_TRUE(port->isOpened());  // lost, not closed
  EXPECT_TRUE(log.contains(L"connection lost", "TCP"));
  // The close is met once: the reads after it leave the socket alone.
  EXPECT_EQ(log.count(L"connection lost"), 1);
}

TEST(PosixTcpPort, RefusedConnectionIsErrorTwo) {
  const int closedPort = refusedPort();
  ASSERT_NE(closedPort, 0);
  PosixTcpPort port("TCP");
  port.setHost(L"127.0.0.1");
  port.setPort(closedPort);
  EXPECT_EQ(openError(port), kErrorNoConnection);
  EXPECT_FALSE(port.isOpened());
}

// The refused port of the tests stays refused: no listener, even one that
// asks to reuse the address, is given it while the test runs.
TEST(PosixTcpPort, TheTestsRefusedPortCannotBeTakenByAListener) {
  const int closedPort = refusedPort();
  ASSERT_NE(closedPort, 0);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(closedPort));
  EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  for (int attempt = 0; attempt < 3; ++attempt) {
    PosixTcpPort port("TCP");
    port.setHost(L"127.0.0.1");
    port.setPort(closedPort);
    EXPECT_EQ(openError(port), kErrorNoConnection);
  }
}

// A host name is looked up by the port's resolver, here the test's own, so
// that no name leaves the machine; dotted text is taken as it is.
TEST(PosixTcpPort, HostNamesGoThroughTheResolver) {
  Listener listener;
  const in_addr loopback{htonl(INADDR_LOOPBACK)};
  struct Case {
    const wchar_t* host;
    int code;  // the resolver's
    std::optional<in_addr> answer;
    int want;
    std::vector<std::string> asked;
    const wchar_t* logged;
  };
  const Case cases[] = {
      {L"no-such-host.invalid",
       EAI_NONAME,
       std::nullopt,
       kErrorNoConnection,
       {"no-such-host.invalid"},
       L"getaddrinfo error -2 ("},
      // An answer without an IPv4 address.
      {L"register.example", 0, std::nullopt, kErrorNoConnection, {"register.example"}, nullptr},
      {L"register.example", 0, loopback, 0, {"register.example"}, L"try 127.0.0.1:"},
      {L"127.0.0.1", EAI_FAIL, std::nullopt, 0, {}, L"try 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::vector<std::string> asked;
    PosixTcpPort port("TCP");
    port.setResolver([&](const std::string& name, std::optional<in_addr>& address) {
      asked.push_back(name);
      address = c.answer;
      return c.code;
    });
    port.setHost(c.host);
    port.setPort(listener.port());
    EXPECT_EQ(openError(port), c.want) << c.host;
    EXPECT_EQ(port.isOpened(), c.want == 0) << c.host;
    EXPECT_EQ(asked, c.asked) << c.host;
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.host;
    } else {
      EXPECT_FALSE(log.contains(L"try ")) << c.host;
    }
  }
}

// Whether the thread sits in a poll of the system (where only a signal on a
// descriptor it watches, or its time, ends the wait), within a deadline.
bool waitUntilInPoll(const std::atomic<pid_t>& thread) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (thread != 0) {
      std::ifstream call("/proc/self/task/" + std::to_string(thread.load()) + "/syscall");
      long number = -1;
      if (call >> number) {
#ifdef SYS_poll
        if (number == SYS_poll) return true;
#endif
        if (number == SYS_ppoll) return true;
      }
    }
    std::this_thread::yield();
  }
  return false;
}

// Connections nobody accepts, enough to fill a small accept queue, so that
// a further connect stays unanswered. The caller closes them.
std::vector<int> fillAcceptQueue(int port) {
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    fillers.push_back(fd);
  }
  return fillers;
}

// A thread that owns a port takes it back from the thread that uses it by
// waking it: the connect in progress ends at once, and the descriptors stay
// with the user until the owner closes the port after that thread has gone.
// The wake's line is written whatever the log flag says.
TEST(PosixTcpPort, AWakeForCloseCutsAConnectShort) {
  for (bool logOn : {true, false}) {
    LogCapture log;
    // A listener that never accepts: once its queue is full, further
    // connection requests stay unanswered.
    Listener listener(0);
    const std::vector<int> fillers = fillAcceptQueue(listener.port());

    PosixTcpPort port("MYTAG");
    port.setLog(logOn);
    port.setHost(L"127.0.0.1");
    port.setPort(listener.port());
    // Only the wake can end the connect early; should it not, the connect
    // fails by its time without the wake's line.
    port.setConnectionTimeout(15000);
    std::atomic<pid_t> opener{0};
    auto opening = std::async(std::launch::async, [&] {
      opener = static_cast<pid_t>(::syscall(SYS_gettid));
      return openError(port);
    });
    // The wake comes while the connect waits, not before it starts.
    ASSERT_TRUE(waitUntilInPoll(opener)) << logOn;
    port.wakeForClose();
    EXPECT_EQ(opening.get(), kErrorNoConnection) << logOn;
    EXPECT_TRUE(log.contains(L"Подключение прервано", "MYTAG")) << logOn;
    EXPECT_EQ(log.contains(L"try 127.0.0.1:", "MYTAG"), logOn);
    EXPECT_FALSE(port.isOpened());
    port.close();
    for (int fd : fillers) ::close(fd);
  }
}

// The wake holds from the moment it is given until the port is closed: a
// read in progress ends, and so does an open that starts after it (the
// thread may be between its look at the stop request and its next wait).
// The close makes the port whole again.
TEST(PosixTcpPort, AWakeForCloseEndsEveryWaitUntilThePortIsClosed) {
  LogCapture log;
  Listener listener;
  auto port = connectedPort<PosixTcpPort>(listener.port(), 600000);  // its own time would take ten minutes
  const int peer = listener.accept();
  unsigned char buffer[4] = {};
  std::atomic<pid_t> reader{0};
  auto reading = std::async(std::launch::async, [&] {
    reader = static_cast<pid_t>(::syscall(SYS_gettid));
    return port->read(buffer, 4);
  });
  // The wake comes while the read waits, where its mark alone would not be seen.
  ASSERT_TRUE(waitUntilInPoll(reader));
  port->wakeForClose();
  const bool ended = reading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the wake did not end the read";
  if (!ended) ::shutdown(peer, SHUT_RDWR);  // frees the read for the rest of the test
  EXPECT_EQ(reading.get(), -1);
  EXPECT_TRUE(port->isOpened());  // the user's descriptor is not taken from it
  EXPECT_EQ(port->read(buffer, 1), -1);
  EXPECT_EQ(openError(*port), kErrorNoConnection);
  EXPECT_FALSE(port->isOpened());
  ::close(peer);

  port->close();
  port->open();
  const int next = listener.accept();
  Testing::sendAll(next, "ok");
  ASSERT_EQ(port->read(buffer, 2), 2);
  EXPECT_EQ(asText(buffer, 2), "ok");
  ::close(next);
}

TEST(PosixTcpPort, WithLogOffOnlyTheAlwaysLinesAreWritten) {
  LogCapture log;
  Listener listener;
  PosixTcpPort port("MYTAG");
  port.setLog(false);
  port.setHost(L"127.0.0.1");
  port.setPort(listener.port());
  port.open();
  const int peer = listener.accept();
  const unsigned char hello[] = {1, 2, 3};
  EXPECT_EQ(port.write(hello, 3), 3);
  port.close();
  for (const auto& line : log.lines())
    EXPECT_NE(line.category, "MYTAG") << std::string(line.message.begin(), line.message.end());
  EXPECT_TRUE(log.contains(L"Open [PosixTcpPort]", "TCP"));
  EXPECT_TRUE(log.contains(L"Close [PosixTcpPort]", "TCP"));
  ::close(peer);
}

TEST(PosixTcpPort, WriteToAResetPeerFailsAndMarksTheConnectionLost) {
  LogCapture log;
  Listener listener;
  auto port = connectedPort<PosixTcpPort>(listener.port(), 200);
  resetConnection(listener.accept());
  unsigned char buffer[1];
  // A failed receive leaves the connection as it was.
  EXPECT_EQ(port->read(buffer, 1), -1);
  EXPECT_EQ(log.count(L"read select error - "), 1);
  const unsigned char data[] = {0x24};
  EXPECT_EQ(port->write(data, 1), -1);
  EXPECT_TRUE(log.contains(L"write error - ", "TCP"));
  // The failed send marked the connection lost: the read answers at once,
  // without asking the socket again.
  const size_t before = log.lines().size();
  EXPECT_EQ(port->read(buffer, 1), -1);
  EXPECT_EQ(log.lines().size(), before);
}

TEST(PosixFastTcpPort, AfterALostConnectionReadFailsEvenWithBufferedBytes) {
  Listener listener;
  auto port = connectedPort<PosixFastTcpPort>(listener.port(), 20000);
  const int peer = listener.accept();
  Testing::sendAll(peer, "abcdef");
  unsigned char buffer[8];
  ASSERT_EQ(port->read(buffer, 2), 2);  // "cdef" may stay buffered
  ::close(peer);
  EXPECT_EQ(port->read(buffer, 8), -1);
  EXPECT_EQ(port->read(buffer, 1), -1);

  // A register that sends and closes at once: the read that meets the close
  // has taken every byte into the buffer, and they stay there unreported.
  port->close();
  port->open();
  const int sender = listener.accept();
  Testing::sendAll(sender, "abcdef");
  ::close(sender);
  EXPECT_EQ(port->read(buffer, 8), -1);
  for (int size : {1, 6, 8}) EXPECT_EQ(port->read(buffer, size), -1) << size;
}

TEST(PosixFastTcpPort, ReconnectsAndSendsTheWholeFrameAgain) {
  LogCapture log;
  Listener listener(4, 4096);
  auto port = connectedPort<PosixFastTcpPort>(listener.port(), 200);
  port->setReconnectPause(10);

  // A frame far larger than the socket buffers: the register takes the first
  // kilobyte, then drops the connection in the middle of the frame.
  std::vector<unsigned char> frame(6 * 1024 * 1024);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7 + i / 251);
  std::promise<std::string> secondConnection;
  std::thread peer([&] {
    const int first = listener.accept();
    Testing::receiveExactly(first, 1000);
    resetConnection(first);
    const int second = listener.accept();
    secondConnection.set_value(Testing::receiveExactly(second, frame.size()));
    ::close(second);
  });
  EXPECT_EQ(port->write(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
  EXPECT_TRUE(port->isOpened());
  port->close();  // a short resend then ends the peer's wait instead of hanging it
  const std::string received = secondConnection.get_future().get();
  peer.join();
  ASSERT_EQ(received.size(), frame.size());
  const std::vector<unsigned char> receivedBytes(received.begin(), received.end());
  const auto mismatch = std::mismatch(frame.begin(), frame.end(), receivedBytes.begin());
  EXPECT_TRUE(mismatch.first == frame.end()) << "first difference at byte " << (mismatch.first - frame.begin());
  EXPECT_TRUE(log.contains(L"write error - "));
}

TEST(PosixFastTcpPort, WithAutoReconnectOffAFailedSendClosesThePort) {
  LogCapture log;
  Listener listener;
  auto port = connectedPort<PosixFastTcpPort>(listener.port(), 200);
  port->setAutoReconnect(false);
  resetConnection(listener.accept());
  unsigned char buffer[1];
  EXPECT_EQ(port->read(buffer, 1), -1);  // the reset has arrived
  const unsigned char data[] = {0x24, 0x40};
  EXPECT_EQ(port->write(data, 2), -1);
  // The refusal closes the port; the second send fails on the closed port
  // and is refused again before the write gives up.
  EXPECT_EQ(log.count(L"write error - "), 2);
  EXPECT_EQ(log.count(L"Автоматическое восстановление связи запрещено..."), 2);
  EXPECT_TRUE(log.contains(L"Close [PosixFastTcpPort]", "TCP"));
  EXPECT_FALSE(port->isOpened());
  EXPECT_EQ(port->read(buffer, 1), -1);
}

TEST(PosixTcpPort, OpenLogsTheAttemptAndTheDebugLine) {
  LogCapture log;
  Listener listener;
  PosixTcpPort port("Assistant");
  port.setHost(L"localhost");  // a name: the resolver's first address is taken
  port.setPort(listener.port());
  port.open();
  EXPECT_TRUE(port.isOpened());
  const std::wstring attempt = L"try 127.0.0.1:" + std::to_wstring(listener.port()) + L"...";
  bool found = false;
  for (const auto& line : log.lines()) {
    if (line.message != attempt) continue;
    found = true;
    EXPECT_EQ(line.category, "Assistant");
    EXPECT_EQ(line.level, Logger::Info);
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(log.contains(L"Open [PosixTcpPort]", "TCP"));
  port.close();
  EXPECT_FALSE(port.isOpened());
  port.close();  // closing a closed port is allowed
}

TEST(PosixFastTcpPort, TrafficIsLoggedWhateverTheLogFlag) {
  LogCapture log;
  Listener listener;
  PosixFastTcpPort port("REG");
  port.setLog(false);
  port.setHost(L"127.0.0.1");
  port.setPort(listener.port());
  port.open();
  port.setWaitTimeouts(20000, 100, 0);
  const int peer = listener.accept();
  const unsigned char frame[] = {0x10, 0x02, 0x03};
  EXPECT_EQ(port.write(frame, 3), 3);
  Testing::sendAll(peer, "\x06");
  unsigned char answer[1];
  EXPECT_EQ(port.read(answer, 1), 1);
  EXPECT_TRUE(log.contains(L"try 127.0.0.1:", "REG"));
  EXPECT_TRUE(log.contains(L"write:", "REG"));
  EXPECT_TRUE(log.contains(L"add:", "REG"));
  EXPECT_TRUE(log.contains(L"read:", "REG"));
  EXPECT_TRUE(log.contains(L"Open [PosixFastTcpPort]", "TCP"));
  ::close(peer);
}

TEST(PosixFastTcpPort, ConnectTimeoutIsLoggedBeforeErrorTwo) {
  LogCapture log;
  Listener listener(0);
  const std::vector<int> fillers = fillAcceptQueue(listener.port());
  PosixFastTcpPort port("TCP");
  port.setHost(L"127.0.0.1");
  port.setPort(listener.port());
  port.setConnectionTimeout(300);
  EXPECT_EQ(openError(port), kErrorNoConnection);
  EXPECT_TRUE(log.contains(L"connect error "));
  for (int fd : fillers) ::close(fd);
}

}  // namespace
}  // namespace Plix10::Ports
