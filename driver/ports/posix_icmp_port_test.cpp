/*
 * Checks the ICMP port in two layers. Checksum, packet layout and decoding run without a socket,
 * on a tick source the test controls, so bytes and times are exact. The loopback test then sends
 * real pings where the kernel permits it, and otherwise checks how open fails before skipping.
 * Names go through testResolve, and log output is captured so that the messages are tested along
 * with the return codes.
 */
#include "driver/ports/posix_icmp_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/ports/ports_test_support.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {
namespace {

using Utils::TestBytes::hex;

// Gives the leading bytes of the value as they lie in memory, matching fields copied with memcpy:
// on a little-endian machine 0x0102 with width 2 gives 02 01.
std::string nativeBytes(uint32_t value, int width) {
  unsigned char bytes[4];
  std::memcpy(bytes, &value, 4);
  return hex(Utils::CmdBuf(bytes, static_cast<size_t>(width)));
}

TEST(IcmpChecksum, FollowsTheInternetChecksum) {
  const unsigned char example[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  const uint16_t sum = IcmpPort::checksum(example, 8);
  unsigned char stored[2];
  // Comparing the stored bytes instead of the number keeps the expectation the same on either byte
  // order.
  std::memcpy(stored, &sum, 2);
  EXPECT_EQ(stored[0], 0x22);
  EXPECT_EQ(stored[1], 0x0D);
  // A trailing odd byte counts as a word's low byte.
  const unsigned char odd[] = {0x01};
  EXPECT_EQ(IcmpPort::checksum(odd, 1), static_cast<uint16_t>(~0x0001));
  EXPECT_EQ(IcmpPort::checksum(odd, 0), 0xFFFF);
}

TEST(PosixIcmpPort, EchoRequestBytes) {
  PosixIcmpPort port(IcmpPort::TAG);
  port.setTickSource([] { return 0x12345678u; });
  const Utils::CmdBuf packet = port.createPacket(0x0102, 32);
  ASSERT_EQ(packet.size(), 32u);
  const std::string id = nativeBytes(static_cast<uint32_t>(getpid() & 0xFFFF), 2);
  // The checksum bytes are copied from the packet itself, so this comparison does not test them;
  // the sum over the whole packet below does.
  const std::string want = "08 00 " + hex(packet.mid(2, 2)) + " " + id + " " + nativeBytes(0x0102, 2) + " " +
                           nativeBytes(0x12345678, 4) + " EF BE AD DE EF BE AD DE EF BE AD DE EF BE AD DE EF BE AD DE";
  EXPECT_EQ(hex(packet), want);
  EXPECT_EQ(IcmpPort::checksum(packet.constData(), 32), 0);  // the stored sum completes it

  // Fifteen bytes leave three after the 12-byte header, so the filler stops inside its pattern and
  // the checksum has to handle an odd last byte.
  const Utils::CmdBuf odd = port.createPacket(1, 15);
  EXPECT_EQ(hex(odd.mid(12, 3)), "EF BE AD");
  EXPECT_EQ(IcmpPort::checksum(odd.constData(), 15), 0);
}

TEST(PosixIcmpPort, DecodesReplies) {
  Testing::LogCapture log;
  PosixIcmpPort port("ICMP");
  uint32_t now = 1000;
  port.setTickSource([&] { return now; });
  Utils::CmdBuf reply = port.createPacket(1, 32);
  // Type 0 turns the request into an echo reply. The checksum no longer fits after this, which
  // decode does not look at.
  reply[0] = 0;
  now = 1037;
  EXPECT_EQ(port.decode(reply.constData(), 32), 37);
  EXPECT_TRUE(log.contains(L"ping time 37"));

  EXPECT_EQ(port.decode(reply.constData(), 11), -1);
  EXPECT_TRUE(log.contains(L"decode error: got short ICMP packet 11 bytes"));
  reply[0] = 3;
  EXPECT_EQ(port.decode(reply.constData(), 32), -1);
  EXPECT_TRUE(log.contains(L"decode error: got ICMP packet with type 3"));
}

// Whether this process may open a datagram ICMP socket decides which outcome
// of open is right here.
// The tests' name service: it knows one name, for the loopback, so that no
// name they ping leaves the machine.
int testResolve(const std::string& name, std::optional<in_addr>& address) {
  if (name != "register.example") return EAI_NONAME;
  address = in_addr{htonl(INADDR_LOOPBACK)};
  return 0;
}

// Asks for the same kind of socket as open does, so its answer predicts what open will do in this
// process.
bool kernelAllowsPingSockets() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(PosixIcmpPort, WithTheLogFlagOffNoPingLinesAreWritten) {
  Testing::LogCapture log;
  PosixIcmpPort port("PING");
  port.setResolver(testResolve);
  port.setLog(false);
  unsigned char shortReply[4] = {};
  EXPECT_EQ(port.decode(shortReply, 4), -1);
  // The resolver refuses the name, so ping ends before it needs a socket and the port can stay
  // unopened here.
  EXPECT_EQ(port.ping(L"no-such-host.invalid", 100, 32), -1);
  EXPECT_TRUE(log.lines().empty());
}

TEST(PosixIcmpPort, OpenAndPingTheLoopback) {
  Testing::LogCapture log;
  PosixIcmpPort port("ICMP");
  port.setResolver(testResolve);
  // Both outcomes are tested: a refusal must surface as the no-connection error with a log line,
  // and only then is the rest skipped.
  if (!kernelAllowsPingSockets()) {
    try {
      port.open();
      FAIL() << "open succeeded where the kernel refuses ICMP sockets";
    } catch (const Utils::Exception& error) {
      EXPECT_EQ(error.code(), kErrorNoConnection);
      EXPECT_TRUE(error.description().empty());
    }
    EXPECT_TRUE(log.contains(L"socket error ", "ICMP"));
    GTEST_SKIP() << "the kernel refuses unprivileged ICMP sockets here; open fails with error 2 as it should";
  }
  port.open();
  // The odd rounds ask for 1000 bytes, which ping cuts to 512, so both a small and a capped packet
  // are sent under changing sequence numbers.
  for (int i = 0; i < 256; ++i) EXPECT_GE(port.ping(L"127.0.0.1", 5000, i % 2 ? 1000 : 32), 0);
  EXPECT_EQ(port.sequence(), 0);                    // the 256th request used 0 again
  EXPECT_EQ(port.ping(L"127.0.0.1", 5000, 8), -1);  // the echo of a bare header is too short
  EXPECT_TRUE(log.contains(L"decode error: got short ICMP packet 8 bytes"));
  EXPECT_EQ(port.ping(L"no-such-host.invalid", 1000, 32), -1);
  EXPECT_TRUE(log.contains(L"Failed to resolve no-such-host.invalid"));
  EXPECT_GE(port.ping(L"register.example", 5000, 32), 0);  // a name the resolver knows
  port.close();
  // A second close is harmless but still logs, hence the two lines counted below.
  port.close();
  EXPECT_EQ(log.count(L"Close [PosixIcmpPort]"), 2);
}

}  // namespace
}  // namespace Plix10::Ports
