// The agent's three components as the service runs them: the gateway of
// business applications, the update service's server and the cloud link.
#pragma once

#include <memory>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/client/platform_client.h"

namespace Nox::Agent {

// The platform client is kept in cloud for as long as the program runs.
App::Components agentComponents(std::shared_ptr<Config::IConfig> cnf, std::shared_ptr<Logging::Logger> log,
                                std::unique_ptr<Cloud::PlatformClient>& cloud);

}  // namespace Nox::Agent
