#include "nox/noxa/hardstats/network_queries.h"

#include <algorithm>
#include <cctype>

#include "services/platform/json_reader.h"

namespace Nox::HardStats {

namespace {

// Always by absolute path: a program is never looked up along PATH.
const char* const kShellPath = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

// A member that is absent or null reads as empty; any other kind spoils the
// whole output, as a strict decoder would.
bool readText(const Json::Value& record, const char* member, std::string& out) {
  const Json::Value& value = record[member];
  if (value.isNull()) return true;
  if (!value.isString()) return false;
  out = value.asString();
  return true;
}

}  // namespace

// The input is wrapped in an array so that one interface also comes out as
// a list; only IPv4 DNS servers (address family 2) are taken.
const char* const kGatewayDnsScript =
    "ConvertTo-Json -InputObject @(Get-NetIPConfiguration | ForEach-Object { [PSCustomObject]@{ "
    "InterfaceAlias = $_.InterfaceAlias; "
    "IPv4Address = ($_.IPv4Address | Select-Object -First 1).IPAddress; "
    "GatewayV4 = ($_.IPv4DefaultGateway | Select-Object -First 1).NextHop; "
    "GatewayV6 = ($_.IPv6DefaultGateway | Select-Object -First 1).NextHop; "
    "DNSServers = @($_.DNSServer | Where-Object { $_.AddressFamily -eq 2 } | ForEach-Object { $_.ServerAddresses }) "
    "} })";

std::string quotedShellLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::optional<GatewayDns> gatewayDnsFromJson(const std::string& output, const std::string& interfaceName, bool isIPv4) {
  auto parsed = Plix10::Services::parseJsonStrict(output);
  if (!parsed || !parsed->isArray()) return std::nullopt;
  std::optional<GatewayDns> found;
  for (const Json::Value& record : *parsed) {
    if (!record.isObject()) return std::nullopt;
    std::string alias, address, gatewayV4, gatewayV6;
    if (!readText(record, "InterfaceAlias", alias) || !readText(record, "IPv4Address", address) ||
        !readText(record, "GatewayV4", gatewayV4) || !readText(record, "GatewayV6", gatewayV6))
      return std::nullopt;
    std::vector<std::string> dns;
    const Json::Value& servers = record["DNSServers"];
    if (!servers.isNull()) {
      if (!servers.isArray()) return std::nullopt;
      for (const Json::Value& server : servers) {
        if (!server.isString()) return std::nullopt;
        dns.push_back(server.asString());
      }
    }
    if (found || alias != interfaceName) continue;
    found = GatewayDns{isIPv4 ? gatewayV4 : gatewayV6, dns.size() > 0 ? dns[0] : "", dns.size() > 1 ? dns[1] : ""};
  }
  return found;
}

NetworkQueries::NetworkQueries(std::shared_ptr<Plix10::Services::CommandRunner> runner,
                               Plix10::Services::Context context)
    : runner_(std::move(runner)), context_(std::move(context)) {}

std::optional<std::string> NetworkQueries::runScript(const std::string& script) const {
  Plix10::Services::Command command{kShellPath, {"-NoProfile", "-NonInteractive", "-Command", script}, {}};
  auto outcome = runner_->run(context_, command);
  if (!outcome || outcome->exitStatus != 0) return std::nullopt;
  return outcome->standardOutput;
}

GatewayDns NetworkQueries::getGatewayDns(const std::string& interfaceName, bool isIPv4) const {
  auto output = runScript(kGatewayDnsScript);
  if (!output) return {};
  return gatewayDnsFromJson(*output, interfaceName, isIPv4).value_or(GatewayDns{});
}

bool NetworkQueries::isDHCPEnabled(const std::string& interfaceName, bool isIPv4) const {
  auto output = runScript("Get-NetIPInterface -InterfaceAlias " + quotedShellLiteral(interfaceName) +
                          " -AddressFamily " + (isIPv4 ? "IPv4" : "IPv6") + " | Select-Object -ExpandProperty Dhcp");
  // A query that cannot tell counts as DHCP: the usual setting of a till.
  if (!output) return true;
  std::string lower = *output;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("enabled") != std::string::npos;
}

}  // namespace Nox::HardStats
