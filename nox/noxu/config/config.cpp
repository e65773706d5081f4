/*
 * Brings up the settings object in a fixed order: decode the file, fall back to saved defaults
 * when that yields nothing, lay the environment over the result, repair values that cannot work,
 * then write the outcome back. Loading also works out the path that saving needs, so it has to
 * come first. Both take the same non-recursive mutex, so a caller holding Lock() must not call
 * either one.
 */
#include "nox/noxu/config/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/config/defaults.h"
#include "nox/noxu/config/yaml_codec.h"
#include "nox/noxu/helpers/files.h"
#include "nox/noxu/helpers/folders.h"
#include "services/platform/go_format.h"

namespace Nox::Noxu::Config {

using namespace Plix10::Services;

namespace {

constexpr auto kFolderMode = std::filesystem::perms(0755);

}  // namespace

// False sends init() to the defaults: the file was just created, could not be created, is blank,
// or did not decode. settings_ changes only on success.
Result<bool> Config::Load() {
  std::lock_guard lock(mutex_);
  filePath_ = Helpers::GetConfigDir(*sources_.folders) / "config.yml";
  auto existed = Helpers::CheckOrCreateFile(filePath_, std::filesystem::perms(0600));
  if (!existed.ok() || !*existed) return false;
  std::ifstream file(filePath_, std::ios::binary);
  if (!file) return Error(CommonErrors::ErrConfigMissing());
  std::stringstream text;
  text << file.rdbuf();
  // A blank file gets the defaults without a warning or a ".bad" copy.
  if (text.str().find_first_not_of(" \t\r\n") == std::string::npos) return false;
  auto decoded = decodeSettings(text.str());
  if (!decoded.ok()) {
    keepUndecodableFile(errorText(decoded.error()));
    return false;
  }
  settings_ = std::move(*decoded);
  return true;
}

// The operator's file is not thrown away: it stays beside the new one, and
// the log says why the defaults are in use.
void Config::keepUndecodableFile(const std::string& why) {
  // Runs with mutex_ already held by Load(), so it must not lock. The rename replaces an older
  // ".bad" file and frees the original name for Save().
  auto kept = filePath_;
  kept += ".bad";
  std::error_code failure;
  std::filesystem::rename(filePath_, kept, failure);
  std::string note =
      "файл конфигурации " + filePath_.string() + " не читается (" + why + "), используются настройки по умолчанию";
  note += failure ? "; сохранить его как " + kept.string() + " не удалось: " + failure.message()
                  : "; прежний файл сохранён как " + kept.string();
  notes_.push_back({true, note});
}

Error Config::Save() {
  std::lock_guard lock(mutex_);
  const std::string text = encodeSettings(settings_);
  // O_TRUNC keeps the tail of a longer old text from surviving.
  const int fd = ::open(filePath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return newError("open " + filePath_.string() + ": " + std::strerror(errno));
  size_t written = 0;
  // write() may take fewer bytes than asked, so the loop goes on from the count already written;
  // an interrupted call is repeated.
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // close() can overwrite errno, so the reason is copied first.
      const std::string why = std::strerror(errno);
      ::close(fd);
      return newError("write " + filePath_.string() + ": " + why);
    }
    written += static_cast<size_t>(put);
  }
  ::close(fd);
  return {};
}

Result<bool> Config::init() {
  auto loaded = Load();
  if (!loaded.ok()) return loaded.error();
  settings_.Common.AppDir = Helpers::GetAppDir(*sources_.folders).string();
  (void)Helpers::CheckOrCreateDir(settings_.Common.AppDir, kFolderMode);
  if (!*loaded) {
    // The reset also clears AppDir, so it is set a second time.
    settings_ = Settings{};
    settings_.Common.AppDir = Helpers::GetAppDir(*sources_.folders).string();
    settings_.Logs.Dir = Helpers::GetLogDir(*sources_.folders).string();
    (void)Helpers::CheckOrCreateDir(settings_.Logs.Dir, kFolderMode);
    settings_.Logs.LogLevel = "debug";
    settings_.Common.AutoUpdate = true;
    settings_.OTA.URL = defaultOtaUrl();
    settings_.OTA.PollingInterval = kDefaultPollingInterval;
    settings_.Agent.Port = kDefaultAgentPort;
    if (Save()) return false;
  }
  applyEnvironmentOverrides();
  return true;
}

void Config::applyEnvironmentOverrides() {
  // The ".env" values must be in the environment before the lookups below read it.
  loadDotEnv(sources_.dotEnv);
  if (auto overridden = applyEnvironment(settings_, processEnvironment()); overridden.ok())
    settings_ = std::move(*overridden);
  // Kept apart from settings_, so encodeSettings() has no way to write it. It is taken even when
  // the overrides are rejected.
  if (const char* token = std::getenv("NOXU_OTA_DEFAULT_TOKEN")) defaultToken_ = token;
}

void Config::checkMandatoryParameters() {
  if (settings_.Logs.Dir.empty()) settings_.Logs.Dir = Helpers::GetLogDir(*sources_.folders).string();
  // A zero or negative period cannot drive the poll.
  if (settings_.OTA.PollingInterval.count() <= 0) {
    notes_.push_back({true, "интервал опроса сервера обновлений " + formatDuration(settings_.OTA.PollingInterval) +
                                " недопустим, используется " + formatDuration(kDefaultPollingInterval)});
    settings_.OTA.PollingInterval = kDefaultPollingInterval;
  }
}

Result<std::shared_ptr<Config>> NewYAMLConfig(ConfigSources sources) {
  auto config = std::make_shared<Config>(std::move(sources));
  auto made = config->init();
  if (!made.ok() || !*made) return Error(CommonErrors::ErrConfigMissing());
  // Runs after the overrides, so values from the environment are checked too. The save that
  // follows makes overrides persistent: a port of 6000 set for one start is still in the file at
  // the next.
  config->checkMandatoryParameters();
  (void)config->Save();
  return config;
}

}  // namespace Nox::Noxu::Config
