// The network interfaces as the inventory reports them: addresses with
// their masks, gateways, DNS and DHCP, the MAC and the traffic in MiB.
#pragma once

#include "nox/noxa/hardstats/hardware_models.h"
#include "nox/noxa/hardstats/network_queries.h"
#include "nox/noxa/hardstats/network_source.h"

namespace Nox::HardStats {

Plix10::Services::Result<std::vector<NetDevice>> listNetworks(NetworkSource& source, const NetworkQueries& queries);

// "aa:bb:cc:dd:ee:ff", empty for no address.
std::string macText(const std::vector<uint8_t>& address);

}  // namespace Nox::HardStats
