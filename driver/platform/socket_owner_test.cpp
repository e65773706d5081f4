/*
 * Checks the table scan on handwritten rows, then on the kernel's real tables with a connection
 * made by the test itself. The handwritten cases cover the choice between the two ends of a
 * connection, mapped addresses and rows that must be passed over.
 */
#include "driver/platform/socket_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "driver/platform/host_platform.h"

namespace Plix10::Utils {
namespace {

// The scan drops its first line unread, so without these titles the first row of each case would
// be lost.
const char* const kTitles =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::optional<unsigned> ownerIn(const std::string& rows, int serverPort, int clientPort) {
  std::istringstream table(kTitles + rows);
  return findLoopbackServerOwner(table, serverPort, clientPort);
}

TEST(LoopbackServerOwner, PicksTheServerEndOfTheConnection) {
  const std::string rows =
      // the listener, the client end (our own) and the server end
      "   0: 0100007F:1900 00000000:0000 0A 00000000:00000000 00:00000000 00000000   111 0 1\n"
      "   1: 0100007F:D2F0 0100007F:1900 01 00000000:00000000 00:00000000 00000000  1000 0 2\n"
      "   2: 0100007F:1900 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000     0 0 3\n";
  // 0x1900 is 6400. Row 0 fails on its zero remote address, row 1 has the ports the other way
  // round, and row 2 matches, giving user 0 rather than the client's 1000.
  EXPECT_EQ(ownerIn(rows, 6400, 0xD2F0), 0u);
  EXPECT_EQ(ownerIn(rows, 6400, 0xD2F1), std::nullopt);  // another connection
  EXPECT_EQ(ownerIn(rows, 6401, 0xD2F0), std::nullopt);
}

TEST(LoopbackServerOwner, ReadsMappedAddressesOfTheIpv6Table) {
  const std::string rows =
      "   0: 0000000000000000FFFF00000100007F:1900 0000000000000000FFFF00000100007F:A000 01 "
      "00000000:00000000 00:00000000 00000000  4242 0 1\n";
  // Both ends carry the mapped prefix; with it removed they compare like IPv4 rows.
  EXPECT_EQ(ownerIn(rows, 6400, 0xA000), 4242u);
}

TEST(LoopbackServerOwner, IgnoresOtherAddressesAndBrokenRows) {
  const std::string rows =
      "   0: 0200007F:1900 0100007F:A000 01 00000000:00000000 00:00000000 00000000 7 0 1\n"  // 127.0.0.2
      "   1: 00000000000000000000000001000000:1900 0100007F:A000 01 0:0 0:0 0 8 0 1\n"       // ::1
      "   2: 0100007F:1900 0100007F:A000\n"                                                  // cut short
      "   3: 0100007F:1900 0100007F:A000 01 00000000:00000000 00:00000000 00000000 x9 0 1\n";
  // The last row matches both endpoints, but its uid "x9" is no number, so the scan goes on and
  // reaches the end.
  EXPECT_EQ(ownerIn(rows, 6400, 0xA000), std::nullopt);
}

// The kernel's own tables name this process's user for a server it runs.
TEST(LoopbackServerOwner, LinuxTablesNameTheOwnerOfALocalServer) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The port was left at zero, so the kernel picks a free one and getsockname has to read it back.
  ASSERT_EQ(listen(server, 1), 0);
  socklen_t length = sizeof(address);
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // No accept is needed: the kernel completes the handshake into the listen queue.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  sockaddr_in local{};
  length = sizeof(local);
  getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);

  LinuxHostPlatform platform;
  // The table scan wants plain port numbers, server first, so both are converted from network
  // order.
  EXPECT_EQ(platform.loopbackServerOwner(ntohs(address.sin_port), ntohs(local.sin_port)), platform.processUser());
  close(client);
  close(server);
}

}  // namespace
}  // namespace Plix10::Utils
