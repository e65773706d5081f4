// The GUI password that lets a browser on another machine administer the
// installation: a bcrypt hash in "gui_password" (mode 0600) in the service's
// data folder. The password itself is never stored or logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "services/platform/error.h"

namespace Trevo::Gui {

inline constexpr const char* kGuiPasswordFile = "gui_password";

// Writes the hash of password (an empty password removes the file).
Plix10::Services::Error storeGuiPassword(const std::filesystem::path& dataDir, const std::string& password);
// The stored hash; none when no password is set.
std::optional<std::string> storedGuiPasswordHash(const std::filesystem::path& dataDir);
// Whether password matches a stored "$2b$" hash.
bool passwordMatches(const std::string& password, const std::string& hash);

}  // namespace Trevo::Gui
