// The static files of the browser application: a folder served below a
// path prefix, with folder listings, the redirects a browser expects, file
// types from their extensions, modification times and ranges. Nothing
// outside the folder is ever served, whatever the request path says.
#pragma once

#include <filesystem>
#include <string>

#include "trevo/pkg/server/api_server.h"

namespace Trevo::Gui {

// Faults when the prefix holds a route parameter ("{", "}" or "*").
void FileServer(Server::ApiServer& router, std::string prefix, std::filesystem::path folder);

// The request path cleaned as a URL path: "." and ".." resolved, repeated
// "/" collapsed, rooted at "/".
std::string cleanUrlPath(const std::string& path);

}  // namespace Trevo::Gui
