/*
 * Holds the settings as an immutable snapshot behind a mutex: readers copy it, and every change
 * builds a new record and swaps it in. NewConfig fills it from the YAML file or, when that gives
 * nothing usable, from the provider, then lays the environment over it and sets a storage key if
 * there is still none. Imports from JSON keep the local paths and key, replace the snapshot and
 * save. Saving encodes a copy of the snapshot and puts it in place of the old file by a rename.
 */
#include "nox/noxa/config/atomic_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nox/noxa/config/built_in_settings.h"
#include "nox/noxa/config/config_fields.h"
#include "nox/noxa/config/config_json.h"
#include "nox/noxa/config/config_yaml.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "services/platform/dotenv.h"

namespace Nox::Config {
namespace {

using Plix10::Services::Error;
using Plix10::Services::newError;
using Plix10::Services::Result;

std::string folderFile(const std::filesystem::path& folder, const char* name) { return folder.string() + "/" + name; }

void setFixedIdentity(AgentConfig& config) {
  config.Info.product.Name = kProductName;
  config.Info.Version = kFormatVersion;
}

Error writeWhole(const std::filesystem::path& path, const std::string& text) {
  // A temporary file beside the target, renamed over it: a failure half
  // way leaves the previous file whole.
  std::string temporary = path.string() + ".XXXXXX";
  // mkstemp writes the real name over the X's in place, so the unlink and rename below use the
  // file it made.
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return newError("open " + path.string() + ": " + std::strerror(errno));
  ::fchmod(descriptor, 0600);
  size_t written = 0;
  // write may take only part of the text: if 6 of 10 bytes go out, the next round sends the last
  // 4. A call interrupted by a signal is simply repeated.
  while (written < text.size()) {
    const auto step = ::write(descriptor, text.data() + written, text.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      // The message is built before close and unlink, which may change errno.
      const Error error = newError("write " + path.string() + ": " + std::strerror(errno));
      ::close(descriptor);
      ::unlink(temporary.c_str());
      return error;
    }
    written += static_cast<size_t>(step);
  }
  // The data is forced to disk before the rename, so the target's name does not come to point at
  // text that is still unwritten.
  const bool synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const Error error = newError("write " + path.string() + ": " + std::strerror(errno));
    ::unlink(temporary.c_str());
    return error;
  }
  return {};
}

class AtomicConfig : public IConfig {
 public:
  AtomicConfig(std::shared_ptr<Provider> provider, std::filesystem::path filePath, ConfigOptions options)
      : provider_(std::move(provider)),
        filePath_(std::move(filePath)),
        options_(std::move(options)),
        data_(std::make_shared<const AgentConfig>()) {}

  Result<std::string> AsByteArray() const override { return fullExportJson(GetSettings()); }
  Result<std::string> AsByteArrayLite() const override { return plainExportJson(GetSettings()); }
  Result<std::string> GetScheme() const override { return schemeJson(GetSettings()); }

  Error FromByteArray(std::string_view json) override { return import(decodeFullImport(json)); }
  Error FromByteArrayLite(std::string_view json) override { return import(decodePlainImport(json)); }

  AgentConfig GetSettings() const override {
    std::lock_guard lock(mutex_);
    return *data_;
  }

  void UpdateSettings(const AgentConfig& config) override { store(config); }

  // False means that the snapshot is unchanged and the caller has to supply settings, as NewConfig
  // does through init. On success the file is written back at once, with the fixed identity and
  // any missing paths filled in.
  bool Load() override {
    auto existed = Helpers::CheckOrCreateFile(filePath_);
    if (!existed || !*existed) return false;
    std::ifstream file(filePath_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    auto decoded = decodeYaml(text.str());
    if (!decoded) {
      keepUndecodable(text.str(), decoded.error());
      return false;
    }
    setFixedIdentity(*decoded);
    checkMandatoryParameters(*decoded);
    store(*decoded);
    (void)Save();
    return true;
  }

  Error Save() override {
    // Held from the copy to the rename, so a save that waited takes its copy afterwards and an
    // older snapshot cannot overwrite a newer one. The new Modified time goes to the file only,
    // not to the snapshot.
    std::lock_guard saving(saveMutex_);
    auto copy = GetSettings();
    copy.Info.Modified = Helpers::GetCurrentTimeSec(*options_.time);
    return writeWhole(filePath_, encodeYaml(copy));
  }

  void init() {
    auto config = provider_->GetConfig();
    // A provider that fails is replaced by the built-in settings, made with the same folders and
    // clock.
    if (!config) config = DefaultProvider(options_.folders, options_.time).GetConfig();
    store(*config);
    (void)Save();
  }

  void applyEnvOverrides() {
    (void)Plix10::Services::loadDotEnv(options_.dotEnv);
    // Overrides gather in a private copy that is stored only after the loop, so the early return
    // leaves the snapshot as it was.
    auto copy = GetSettings();
    for (const auto& field : configFields()) {
      const char* value = field.envName ? std::getenv(field.envName) : nullptr;
      // An unset variable and an empty one both keep the current value.
      if (!value || !*value) continue;
      if (field.kind == FieldKind::Text) {
        field.textOf(copy) = value;
        continue;
      }
      int64_t number = 0;
      const auto* end = value + std::strlen(value);
      // from_chars takes a minus but no plus, so a leading plus is skipped: "+5" gives 5. "5x"
      // stops before the end and counts as bad.
      const auto* begin = value + (*value == '+' ? 1 : 0);
      const auto [stop, error] = std::from_chars(begin, end, number);
      // One bad value drops every override, the good ones too.
      if (error != std::errc() || stop != end || begin == end) return;
      field.intOf(copy) = number;
    }
    setFixedIdentity(copy);
    store(copy);
  }

  // Has to run after the overrides: a key that is already set stays, and only an empty one gets
  // the built-in key.
  void defaultStorageKey() {
    auto copy = GetSettings();
    if (!copy.Storage.Key.empty()) return;
    copy.Storage.Key = builtInStorageKey();
    store(copy);
  }

 private:
  void store(const AgentConfig& config) {
    // The copy is made before the lock is taken, so readers wait only for the swap of the pointer.
    auto replacement = std::make_shared<const AgentConfig>(config);
    std::lock_guard lock(mutex_);
    data_ = std::move(replacement);
  }

  void checkMandatoryParameters(AgentConfig& config) const {
    if (config.LogFileName.empty()) config.LogFileName = folderFile(Helpers::GetLogDir(*options_.folders), "noxa.log");
    if (config.Storage.FileName.empty())
      config.Storage.FileName = folderFile(Helpers::GetConfigDir(*options_.folders), "storage.db");
  }

  // A file that holds something but does not decode is kept for its owner
  // to mend, rather than silently replaced by the built-in settings.
  void keepUndecodable(const std::string& text, const Error& error) const {
    // An empty file, such as one just created, has nothing worth keeping.
    if (text.empty()) return;
    auto kept = filePath_;
    // "config.yml" becomes "config.yml.bad", which leaves the old name free for the settings that
    // init saves.
    kept += ".bad";
    std::error_code ignored;
    std::filesystem::rename(filePath_, kept, ignored);
    if (options_.logger)
      options_.logger->Warn().msgf(
          "Файл конфигурации %s не читается (%s), он сохранён как %s; применены "
          "встроенные настройки",
          filePath_.string().c_str(), errorText(error).c_str(), kept.string().c_str());
  }

  // An import that does not decode changes nothing. One that decodes takes effect in memory before
  // the save, so an error from Save does not undo it.
  Error import(Result<AgentConfig> imported) {
    if (!imported) return imported.error();
    // The platform cannot move the agent's files nor see its storage key.
    const auto current = GetSettings();
    imported->Storage.FileName = current.Storage.FileName;
    imported->LogFileName = current.LogFileName;
    imported->Storage.Key = current.Storage.Key;
    imported->Info.Modified = Helpers::GetCurrentTimeSec(*options_.time);
    setFixedIdentity(*imported);
    store(*imported);
    return Save();
  }

  const std::shared_ptr<Provider> provider_;
  const std::filesystem::path filePath_;
  const ConfigOptions options_;
  mutable std::mutex mutex_;
  std::shared_ptr<const AgentConfig> data_;
  // Save takes this one first and mutex_ inside it, through GetSettings; taking them the other way
  // round could deadlock.
  std::mutex saveMutex_;
};

}  // namespace

Result<AgentConfig> DefaultProvider::GetConfig() {
  AgentConfig config;
  // The field table comes first, and the paths, key, hosts and identity set below replace whatever
  // it gave for them. A text field without a built-in value stays empty here.
  for (const auto& field : configFields()) {
    if (field.kind == FieldKind::Int)
      field.intOf(config) = field.builtInInt;
    else if (field.builtInText)
      field.textOf(config) = field.builtInText;
  }
  config.Storage.FileName = folderFile(Helpers::GetConfigDir(*folders_), "storage.db");
  config.Storage.Key = builtInStorageKey();
  config.LogFileName = folderFile(Helpers::GetLogDir(*folders_), "noxa.log");
  config.NOXMqqtHost = builtInMqttUrl();
  config.NOXRegHost = builtInRegistrationUrl();
  setFixedIdentity(config);
  config.Info.Modified = Helpers::GetCurrentTimeSec(*time_);
  return config;
}

std::shared_ptr<IConfig> NewConfig(std::shared_ptr<Provider> provider, const std::filesystem::path& filePath,
                                   ConfigOptions options) {
  auto config = std::make_shared<AtomicConfig>(std::move(provider), filePath, std::move(options));
  // The order decides who wins: file or provider first, then the environment, and the built-in key
  // last.
  if (!config->Load()) config->init();
  config->applyEnvOverrides();
  config->defaultStorageKey();
  return config;
}

std::filesystem::path defaultConfigPath(const Plix10::Services::Folders& folders) {
  const char* fromEnvironment = std::getenv("CONFIG_FILE");
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return folderFile(Helpers::GetConfigDir(folders), "config.yml");
}

}  // namespace Nox::Config
