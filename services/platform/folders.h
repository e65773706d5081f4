// The folders the service programs keep their data in. The programs were
// written for Windows' known folders; on Linux the same names answer from
// the environment with Linux defaults, and tests point them at temporary
// folders.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace Plix10::Services {

class Folders {
 public:
  virtual ~Folders() = default;
  // "ProgramData" when set, else /var/lib.
  virtual std::filesystem::path commonAppData() const = 0;
  // "ProgramFiles" when set, else /opt.
  virtual std::filesystem::path programFiles() const = 0;
  // "XDG_DATA_HOME" when set, else $HOME/.local/share.
  virtual std::filesystem::path userAppData() const = 0;
};

// Reads the environment at every call, so a changed variable counts.
std::shared_ptr<Folders> environmentFolders();

// Fixed answers, for tests.
class FixedFolders : public Folders {
 public:
  FixedFolders(std::filesystem::path commonAppData, std::filesystem::path programFiles,
               std::filesystem::path userAppData)
      : common_(std::move(commonAppData)), program_(std::move(programFiles)), user_(std::move(userAppData)) {}
  // All three under one root: root/ProgramData, root/Program Files, root/user.
  explicit FixedFolders(const std::filesystem::path& root)
      : FixedFolders(root / "ProgramData", root / "Program Files", root / "user") {}
  std::filesystem::path commonAppData() const override { return common_; }
  std::filesystem::path programFiles() const override { return program_; }
  std::filesystem::path userAppData() const override { return user_; }

 private:
  std::filesystem::path common_, program_, user_;
};

}  // namespace Plix10::Services
