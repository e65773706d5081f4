/*
 * Builds the broker address as text: host "mq" and port 1883 give "mq:1883".
 */
#include "nox/noxa/config/agent_config.h"

namespace Nox::Config {

std::string NOXConfig::GetMqqtAddress() const { return NOXMqqtHost + ":" + std::to_string(NOXMqqtPort); }

}  // namespace Nox::Config
