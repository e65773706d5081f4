// The update service object: the task queue, the service context, the
// local API, the settings watcher that runs the cloud exchange while the
// settings hold a token, and the task runner.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "services/platform/command_runner.h"
#include "services/platform/context.h"
#include "services/platform/service_host.h"
#include "services/platform/time_source.h"
#include "trevo/cmd/updater/api/routes.h"
#include "trevo/pkg/clients/cloud_workers.h"
#include "trevo/pkg/server/api_server.h"
#include "trevo/pkg/settings/settings.h"
#include "trevo/pkg/tasks/storage.h"

namespace Trevo::Updater {

struct UpdaterSetup {
  std::filesystem::path dataDir;
  std::filesystem::path logsDir;
  std::string settingsFile;  // empty: the default settings file
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::shared_ptr<Plix10::Services::CommandRunner> commands = Plix10::Services::systemCommandRunner();
  Clients::CloudApiOptions cloud;
  ProcessExit exit;  // empty: std::_Exit
};

class UpdaterService : public Plix10::Services::Service {
 public:
  explicit UpdaterService(UpdaterSetup setup);
  ~UpdaterService() override;

  Plix10::Services::Error start() override;
  Plix10::Services::Error stop() override;
  // After the host's run returned: the server (5 s at most for open
  // requests), then the context, then the log.
  void shutdown();

 private:
  void run();
  void watchSettings(Settings::Settings initial);
  void startCloudExchange();
  void stopCloudExchange();

  UpdaterSetup setup_;
  Plix10::Services::Context ctx_;
  std::shared_ptr<Tasks::Storage> db_;
  std::unique_ptr<Server::ApiServer> apiServer_;
  std::mutex serverMutex_;
  std::optional<Plix10::Services::Context> cloud_;
  Clients::WaitGroup wg_;
  std::thread runThread_, watcherThread_, runnerThread_;
};

}  // namespace Trevo::Updater
