// Who may use the web-GUI API from another machine. Loopback peers reach
// everything. A remote peer reaches the API only with the GUI password as
// HTTP Basic credentials (any user name) when one is set, and otherwise only
// the routes that change nothing.
#pragma once

#include <filesystem>

#include "trevo/pkg/server/api_server.h"

namespace Trevo::Gui {

inline constexpr const char* kBasicChallenge = "Basic realm=\"Quen Trevo GUI\"";

// The check the server runs on every path under "/api"; the GUI password
// is read from dataDir at each request, so that a new one holds at once.
Server::ApiAccessCheck remoteAccessCheck(std::filesystem::path dataDir);

// The password of an "Authorization: Basic" header; none when the header
// is missing or malformed.
std::optional<std::string> basicPassword(const std::string& authorization);

}  // namespace Trevo::Gui
