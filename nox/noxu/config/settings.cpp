#include "nox/noxu/config/settings.h"

namespace Nox::Noxu::Config {

std::string AgentConfig::GRPCAddress() const {
  return (Host.empty() ? std::string("127.0.0.1") : Host) + ":" + std::to_string(Port);
}

}  // namespace Nox::Noxu::Config
