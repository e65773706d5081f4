/*
 * Answers the folder questions from environment variables, with a fixed Linux path where a
 * variable is unset or empty.
 */
#include <cstdlib>
#include <string>

#include "services/platform/folders.h"

namespace Plix10::Services {
namespace {

std::optional<std::filesystem::path> environmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

class EnvironmentFolders : public Folders {
 public:
  std::filesystem::path commonAppData() const override { return environmentPath("ProgramData").value_or("/var/lib"); }

  std::filesystem::path programFiles() const override { return environmentPath("ProgramFiles").value_or("/opt"); }

  std::filesystem::path userAppData() const override {
    if (auto xdg = environmentPath("XDG_DATA_HOME")) return *xdg;
    // Without HOME this gives /.local/share.
    return environmentPath("HOME").value_or("/") / ".local" / "share";
  }
};

}  // namespace

// The one shared object holds no state, so a variable changed after the first call still counts in
// the next lookup.
std::shared_ptr<Folders> environmentFolders() {
  static const std::shared_ptr<Folders> folders = std::make_shared<EnvironmentFolders>();
  return folders;
}

}  // namespace Plix10::Services
