// The web-GUI service object: its only worker is the HTTP server, which
// serves the browser application's folder and the API on every interface.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "services/platform/service_host.h"
#include "trevo/cmd/gui/api/gui_api.h"
#include "trevo/pkg/server/api_server.h"
#include "trevo/pkg/service/service_context.h"

namespace Trevo::Gui {

struct GuiFolders {
  std::filesystem::path dataDir;
  std::filesystem::path logsDir;
  std::filesystem::path staticDir;
  std::string settingsFile;  // empty: the default settings file
};

// Tells the update service, then the agent, that the settings changed. Both
// are always told; the update service's error comes first.
Service::SettingsChangeNotify siblingNotifier();

// Logs a fault with its call stack, reports it and waits up to 5 s for the
// report to leave.
void reportFault(const std::string& fault, const std::string& stack);

class GuiService : public Plix10::Services::Service {
 public:
  GuiService(GuiFolders folders, GuiApiOptions api = {});
  ~GuiService() override;

  Plix10::Services::Error start() override;
  Plix10::Services::Error stop() override;
  // Closes the server, waiting at most 5 s for open requests, cancels the
  // context and closes the log.
  void shutdown();

  // The bound port once run has started the server (0 before).
  int port() const;

 private:
  void run();

  GuiFolders folders_;
  GuiApiOptions api_;
  Plix10::Services::Context ctx_;
  // Shared with the task that stops it, which may outlive a bounded stop.
  std::shared_ptr<Server::ApiServer> apiServer_;
  std::thread runTask_;
  mutable std::mutex mutex_;
  int port_ = 0;
};

}  // namespace Trevo::Gui
