/*
 * Walks a folder shaped like /proc and names each process by the target of its "exe" link or,
 * failing that, by the first line of "comm". A process that gives neither, for example because it
 * ended during the walk, is left out without an error. A folder that cannot be opened fails the
 * call.
 */
#include <algorithm>
#include <cctype>
#include <fstream>

#include "services/platform/process_list.h"

namespace Plix10::Services {
namespace {

class ProcFolderList : public ProcessList {
 public:
  explicit ProcFolderList(std::filesystem::path folder) : folder_(std::move(folder)) {}

  Result<std::vector<std::string>> executableNames() const override {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder_, error);
    if (error) return newError("open " + folder_.string() + ": " + error.message());
    std::vector<std::string> names;
    for (const auto& entry : entries) {
      const std::string pid = entry.path().filename().string();
      // Process folders have names of digits only; this drops entries such as "self", which would
      // list the caller twice.
      if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
        continue;
      std::error_code linkError;
      // Only the link's text is read, so the target need not exist any more.
      auto executable = std::filesystem::read_symlink(entry.path() / "exe", linkError);
      if (!linkError && !executable.empty()) {
        std::string name = executable.filename().string();
        // A replaced executable reads "name (deleted)".
        constexpr std::string_view kDeleted = " (deleted)";
        if (name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
        names.push_back(name);
        continue;
      }
      std::ifstream comm(entry.path() / "comm");
      std::string name;
      if (comm && std::getline(comm, name) && !name.empty()) names.push_back(name);
    }
    // In directory order, with a name repeated for each process that runs it.
    return names;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

std::shared_ptr<ProcessList> systemProcessList(std::filesystem::path procFolder) {
  return std::make_shared<ProcFolderList>(std::move(procFolder));
}

}  // namespace Plix10::Services
