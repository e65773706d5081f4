// The update service's configuration: "config.yml" in its configuration
// folder, made with defaults when missing, empty or unreadable, overridden
// from the environment, written back, and read once at start.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nox/noxu/config/environment.h"
#include "nox/noxu/config/settings.h"
#include "services/platform/error.h"
#include "services/platform/folders.h"

namespace Nox::Noxu::Config {

class IConfig {
 public:
  virtual ~IConfig() = default;
  // The live settings (no copy); nothing changes them after start.
  virtual Settings& GetSettings() = 0;
  // True when the file existed and decoded; ErrConfigMissing when it
  // exists but cannot be opened.
  virtual Plix10::Services::Result<bool> Load() = 0;
  virtual Plix10::Services::Error Save() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The update server's built-in bearer token (NOXU_OTA_DEFAULT_TOKEN from
  // the environment or ".env"); never stored in the file, never logged.
  virtual const std::string& DefaultToken() const = 0;
};

// Made before the logger exists: what the logger should say once it does.
struct StartupNote {
  bool warning = false;  // warning, else info
  std::string text;
};

struct ConfigSources {
  std::shared_ptr<Plix10::Services::Folders> folders = Plix10::Services::environmentFolders();
  // Read from the process's working folder.
  std::filesystem::path dotEnv = ".env";
};

class Config : public IConfig {
 public:
  explicit Config(ConfigSources sources) : sources_(std::move(sources)) {}

  Settings& GetSettings() override { return settings_; }
  Plix10::Services::Result<bool> Load() override;
  Plix10::Services::Error Save() override;
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  const std::string& DefaultToken() const override { return defaultToken_; }

  const std::filesystem::path& FilePath() const { return filePath_; }
  const std::vector<StartupNote>& startupNotes() const { return notes_; }

 private:
  friend Plix10::Services::Result<std::shared_ptr<Config>> NewYAMLConfig(ConfigSources sources);
  Plix10::Services::Result<bool> init();
  void applyEnvironmentOverrides();
  void checkMandatoryParameters();
  void keepUndecodableFile(const std::string& why);

  ConfigSources sources_;
  std::mutex mutex_;
  std::filesystem::path filePath_;
  Settings settings_;
  std::string defaultToken_;
  std::vector<StartupNote> notes_;
};

// The configuration, or ErrConfigMissing when none could be made.
Plix10::Services::Result<std::shared_ptr<Config>> NewYAMLConfig(ConfigSources sources = {});

}  // namespace Nox::Noxu::Config
