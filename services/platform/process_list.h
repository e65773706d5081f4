// The executable file names of the running processes, for the checks that a
// program is already running.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "services/platform/error.h"

namespace Plix10::Services {

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // File names only ("noxa", not a path); a process whose executable
  // cannot be read (another user's) is listed by its command name.
  virtual Result<std::vector<std::string>> executableNames() const = 0;
};

// Reads /proc, or another folder of the same shape for tests.
std::shared_ptr<ProcessList> systemProcessList(std::filesystem::path procFolder = "/proc");

class FixedProcessList : public ProcessList {
 public:
  explicit FixedProcessList(std::vector<std::string> names) : names_(std::move(names)) {}
  Result<std::vector<std::string>> executableNames() const override { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace Plix10::Services
