// The web-GUI service's API under "/api/v1": reports on the three Trevo
// services, their task lists and cancellations, cloud login and logout and
// the cloud server's address.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "trevo/cmd/gui/api/program_hash.h"
#include "trevo/pkg/clients/cloud_api.h"
#include "trevo/pkg/server/api_server.h"

namespace Trevo::Gui {

inline constexpr const char* kGuiVersion = "1.1.1";

struct GuiApiOptions {
  // The file whose hash the version records carry.
  std::filesystem::path programFile = programPath();
  Clients::CloudApiOptions cloud;
  // "/service_shutdown": ends the process at once, without an answer.
  std::function<void()> shutdownNow = [] { std::_Exit(248); };
};

void mountGuiApi(Server::ApiServer& server, GuiApiOptions options);

}  // namespace Trevo::Gui
