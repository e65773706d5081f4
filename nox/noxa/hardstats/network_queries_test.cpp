/*
 * Checks NetworkQueries mostly through a recording runner, which hands back a prepared outcome and
 * keeps the command it was given, so the parsing and the exact command line can be tested without
 * a shell. Each table row makes its own runner, so no row sees the commands of another. The last
 * test takes the real runner instead and needs a machine on which the shell program cannot be
 * started.
 */
#include "nox/noxa/hardstats/network_queries.h"

#include <gtest/gtest.h>

namespace Nox::HardStats {
namespace {

using Plix10::Services::CommandOutcome;
using Plix10::Services::RecordingCommandRunner;

// "Ethernet 2" comes twice with different figures, so taking the last record instead of the first
// would show as 10.0.0.254. Its first record has three DNS servers, of which the third must be
// dropped, and the nulls of "Wi-Fi" must read as empty text without spoiling the records around
// them.
const char* const kTwoInterfaces = R"([
 {"InterfaceAlias":"Ethernet 2","IPv4Address":"192.168.1.10","GatewayV4":"192.168.1.1","GatewayV6":"fe80::1",
  "DNSServers":["192.168.1.1","8.8.8.8","1.1.1.1"]},
 {"InterfaceAlias":"Wi-Fi","IPv4Address":null,"GatewayV4":null,"GatewayV6":null,"DNSServers":[]},
 {"InterfaceAlias":"Ethernet 2","IPv4Address":"10.0.0.1","GatewayV4":"10.0.0.254","GatewayV6":"","DNSServers":["9.9.9.9"]}
])";

TEST(NetworkQueries, GatewayAndDnsFromTheShellsOutput) {
  struct Case {
    const char* output;
    const char* name;
    bool isIPv4;
    const char* gateway;
    const char* primary;
    const char* secondary;
  };
  // Three empty strings can mean an alias not found, a matching record without values, or output
  // that was rejected: getGatewayDns answers all of them with an empty GatewayDns. The number 17
  // as a gateway and the DNS servers given as plain text are rejections by kind.
  const Case kCases[] = {
      {kTwoInterfaces, "Ethernet 2", true, "192.168.1.1", "192.168.1.1", "8.8.8.8"},
      {kTwoInterfaces, "Ethernet 2", false, "fe80::1", "192.168.1.1", "8.8.8.8"},
      {kTwoInterfaces, "Wi-Fi", true, "", "", ""},
      // The alias must match exactly.
      {kTwoInterfaces, "ethernet 2", true, "", "", ""},
      {kTwoInterfaces, "Ethernet", true, "", "", ""},
      // One interface given as an object, not a list, is not read.
      {R"({"InterfaceAlias":"eth0","GatewayV4":"10.0.0.1","DNSServers":["10.0.0.2"]})", "eth0", true, "", "", ""},
      {R"([{"InterfaceAlias":"eth0","GatewayV4":"10.0.0.1","DNSServers":["10.0.0.2"]}])", "eth0", true, "10.0.0.1",
       "10.0.0.2", ""},
      {R"([{"InterfaceAlias":"eth0","GatewayV4":17}])", "eth0", true, "", "", ""},
      {R"([{"InterfaceAlias":"eth0","DNSServers":"10.0.0.2"}])", "eth0", true, "", "", ""},
      {"[{\"InterfaceAlias\":", "eth0", true, "", "", ""},
      {"", "eth0", true, "", "", ""},
  };
  for (const auto& c : kCases) {
    auto runner = std::make_shared<RecordingCommandRunner>();
    runner->answer(CommandOutcome{0, c.output, ""});
    GatewayDns got = NetworkQueries(runner, {}).getGatewayDns(c.name, c.isIPv4);
    EXPECT_EQ(got.gateway, c.gateway) << c.output << " / " << c.name;
    EXPECT_EQ(got.primaryDns, c.primary) << c.output << " / " << c.name;
    EXPECT_EQ(got.secondaryDns, c.secondary) << c.output << " / " << c.name;
  }

  auto runner = std::make_shared<RecordingCommandRunner>();
  runner->answer(CommandOutcome{0, kTwoInterfaces, ""});
  (void)NetworkQueries(runner, {}).getGatewayDns("Ethernet 2", true);
  // One call must start the shell once, with the whole script as a single argument after -Command.
  auto commands = runner->commands();
  ASSERT_EQ(commands.size(), 1u);
  const auto& command = commands[0];
  EXPECT_TRUE(command.program.string().ends_with("powershell.exe"));
  ASSERT_EQ(command.arguments.size(), 4u);
  EXPECT_EQ(command.arguments[0], "-NoProfile");
  EXPECT_EQ(command.arguments[1], "-NonInteractive");
  EXPECT_EQ(command.arguments[2], "-Command");
  EXPECT_EQ(command.arguments[3], kGatewayDnsScript);
}

TEST(NetworkQueries, DhcpStateAndItsFailureDefault) {
  struct Case {
    // Held as a Result so that a row can also be a command that never started, not just one that
    // ended with a bad exit status.
    Plix10::Services::Result<CommandOutcome> outcome;
    bool isIPv4;
    bool want;
  };
  // Empty output with exit status 0 counts as an answer that does not say "enabled", hence false;
  // exit status 1 and the error are failed queries, hence true.
  const Case kCases[] = {
      {CommandOutcome{0, "Enabled\r\n", ""}, true, true},
      {CommandOutcome{0, "Disabled\r\n", ""}, true, false},
      {CommandOutcome{0, "", ""}, false, false},
      {CommandOutcome{1, "", "No MSFT_NetIPInterface objects found"}, true, true},
      {Plix10::Services::newError("fork/exec: no such file or directory"), false, true},
  };
  for (const auto& c : kCases) {
    auto runner = std::make_shared<RecordingCommandRunner>();
    runner->answer(c.outcome);
    EXPECT_EQ(NetworkQueries(runner, {}).isDHCPEnabled("Подключение 'офис' 2", c.isIPv4), c.want);
    ASSERT_EQ(runner->commands().size(), 1u);
    // The whole alias is one literal, its quotes doubled.
    EXPECT_EQ(runner->commands()[0].arguments.back(),
              std::string("Get-NetIPInterface -InterfaceAlias 'Подключение ''офис'' 2' -AddressFamily ") +
                  (c.isIPv4 ? "IPv4" : "IPv6") + " | Select-Object -ExpandProperty Dhcp");
  }
}

TEST(NetworkQueries, WithoutTheShellTheFailedQueryAnswers) {
  // The real runner on a machine without that program.
  NetworkQueries queries(Plix10::Services::systemCommandRunner(), {});
  GatewayDns got = queries.getGatewayDns("lo", true);
  EXPECT_EQ(got.gateway, "");
  EXPECT_EQ(got.primaryDns, "");
  EXPECT_TRUE(queries.isDHCPEnabled("lo", true));
}

}  // namespace
}  // namespace Nox::HardStats
