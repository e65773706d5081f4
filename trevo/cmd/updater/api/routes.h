// The routes of the update service's local API under "/api/v1".
#pragma once

#include <functional>

#include "trevo/pkg/server/api_server.h"

namespace Trevo::Updater {

// What GET /service_shutdown does after its log line: end the process at
// once with status 248, without answering (tests replace it).
using ProcessExit = std::function<void(int status)>;
inline constexpr int kShutdownStatus = 248;

void registerRoutes(Server::ApiServer& server, ProcessExit exit);

// GET /tasks: the page of stored tasks with their descriptions.
void GetTasks(const Server::ApiRequest& request, httplib::Response& response);

}  // namespace Trevo::Updater
