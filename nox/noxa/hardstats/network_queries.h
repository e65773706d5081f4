// The gateway, DNS servers and DHCP state of an interface, as the system's
// shell reports them. Where the shell cannot be run (Linux has none), the
// answers are those of a failed query: no gateway, no DNS, DHCP on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/platform/command_runner.h"

namespace Nox::HardStats {

struct GatewayDns {
  std::string gateway;
  std::string primaryDns;
  std::string secondaryDns;
};

class NetworkQueries {
 public:
  NetworkQueries(std::shared_ptr<Plix10::Services::CommandRunner> runner, Plix10::Services::Context context);

  GatewayDns getGatewayDns(const std::string& interfaceName, bool isIPv4) const;
  bool isDHCPEnabled(const std::string& interfaceName, bool isIPv4) const;

 private:
  // The shell's standard output, or nothing when it failed in any way.
  std::optional<std::string> runScript(const std::string& script) const;

  std::shared_ptr<Plix10::Services::CommandRunner> runner_;
  Plix10::Services::Context context_;
};

// The alias as one single-quoted shell literal, embedded quotes doubled, so
// that no character of a name is read as a command.
std::string quotedShellLiteral(const std::string& text);

// The script of the gateway and DNS query and its output's reading: the
// first record of exactly that alias, or nothing.
extern const char* const kGatewayDnsScript;
std::optional<GatewayDns> gatewayDnsFromJson(const std::string& output, const std::string& interfaceName, bool isIPv4);

}  // namespace Nox::HardStats
