/*
 * Packs the configuration and the logger into three callables for the service to run later, each
 * building its part on the event bus it is handed: the two servers live only as long as their
 * call, while the cloud client is left in the caller's pointer.
 */
#include "nox/noxa/cmd/components.h"

#include "nox/noxa/server/grpc/software/gateway_server.h"
#include "nox/noxa/server/grpc/updater/update_server.h"

namespace Nox::Agent {

using Plix10::Services::Context;

App::Components agentComponents(std::shared_ptr<Config::IConfig> cnf, std::shared_ptr<Logging::Logger> log,
                                std::unique_ptr<Cloud::PlatformClient>& cloud) {
  App::Components components;
  components.appServer = [cnf, log](const Context& ctx, std::shared_ptr<Bus::EventBus> eb) {
    Server::Software::Server server(std::move(eb), cnf, log);
    server.Start(ctx);
  };
  components.updaterServer = [cnf, log](const Context& ctx, std::shared_ptr<Bus::EventBus> eb) {
    Server::Updater::Server server(ctx, std::move(eb), cnf, log);
    server.Start();
  };
  // cloud is captured by reference, so the caller's pointer has to outlive this callable and the
  // client made through it.
  components.platformClient = [cnf, log, &cloud](const Context& ctx, std::shared_ptr<Bus::EventBus> eb,
                                                 App::WaitGroup& waitGroup) {
    const auto settings = cnf->GetSettings();
    cloud = std::make_unique<Cloud::PlatformClient>(ctx, std::move(eb), waitGroup, settings.NOXRegHost, *log);
    cloud->InitWithRetry(settings.GetMqqtAddress());
  };
  return components;
}

}  // namespace Nox::Agent
