// The holder every component reads the agent's settings through: a
// snapshot replaced whole, a private copy for each reader, the file saved
// whole and one save at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "nox/noxa/config/agent_config.h"
#include "nox/noxa/logger/logger.h"
#include "services/platform/error.h"
#include "services/platform/folders.h"
#include "services/platform/time_source.h"

namespace Nox::Config {

class IConfig {
 public:
  virtual ~IConfig() = default;
  // The full export form: {"head", "settings": {key: {"value": ...}}}.
  virtual Plix10::Services::Result<std::string> AsByteArray() const = 0;
  // The plain export form: {"head", "settings": {key: value}}.
  virtual Plix10::Services::Result<std::string> AsByteArrayLite() const = 0;
  virtual Plix10::Services::Error FromByteArray(std::string_view json) = 0;
  virtual Plix10::Services::Error FromByteArrayLite(std::string_view json) = 0;
  // The template the platform shows its users.
  virtual Plix10::Services::Result<std::string> GetScheme() const = 0;
  virtual AgentConfig GetSettings() const = 0;
  virtual bool Load() = 0;
  virtual Plix10::Services::Error Save() = 0;
  virtual void UpdateSettings(const AgentConfig& config) = 0;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual Plix10::Services::Result<AgentConfig> GetConfig() = 0;
};

// The built-in settings; never fails.
class DefaultProvider : public Provider {
 public:
  explicit DefaultProvider(std::shared_ptr<Plix10::Services::Folders> folders = Plix10::Services::environmentFolders(),
                           std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime())
      : folders_(std::move(folders)), time_(std::move(time)) {}
  Plix10::Services::Result<AgentConfig> GetConfig() override;

 private:
  std::shared_ptr<Plix10::Services::Folders> folders_;
  std::shared_ptr<Plix10::Services::TimeSource> time_;
};

struct ConfigOptions {
  std::shared_ptr<Plix10::Services::Folders> folders = Plix10::Services::environmentFolders();
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  // Where the warning about a file that does not decode goes (none: nowhere).
  const Logging::Logger* logger = nullptr;
  std::filesystem::path dotEnv = ".env";
};

// Reads the file (or writes the built-in settings), then applies the
// environment and ".env" overrides once.
std::shared_ptr<IConfig> NewConfig(std::shared_ptr<Provider> provider, const std::filesystem::path& filePath,
                                   ConfigOptions options = {});

// The path the agent uses: CONFIG_FILE, else the configuration folder's
// "config.yml".
std::filesystem::path defaultConfigPath(
    const Plix10::Services::Folders& folders = *Plix10::Services::environmentFolders());

}  // namespace Nox::Config
