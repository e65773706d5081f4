/*
 * Reads and replaces the settings file while holding the ConfigLock. The public calls pick a path,
 * take the lock and then use the helpers, which rely on it being held. Reading decodes the text,
 * opens the sealed credentials and completes the server address. Writing first checks that no
 * unreadable credential would be lost, then seals, writes a temporary file, renames it over the
 * old one and reads the result back.
 */
#include "trevo/pkg/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "trevo/pkg/log/folder_modes.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_write_hook.h"
#include "trevo/pkg/settings/value_protection.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Settings {
namespace fs = std::filesystem;
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::wrapError;

namespace {

// How the user gets the credentials back once their key is lost.
const char* const kRecoveryHint =
    ". Чтобы восстановить работу с облаком, введите логин и пароль заново (вход в облако в веб-интерфейсе)";

std::mutex hookMutex;
std::function<void()> halfWrittenHook;

// Serves both a file with only white space and one that is gone right after being written.
Error readBackEmpty() { return newError("ошибка чтения файла настроек"); }

// Reads errno, so it has to be called before any other system call, such as the close on an error
// path.
Error systemError(const std::string& operation, const fs::path& path) {
  return newError(operation + " " + path.string() + ": " + std::strerror(errno));
}

// The file's text; std::nullopt when it does not exist.
Result<std::optional<std::string>> readText(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as "no settings yet". Any other failure is an error, so that the
    // defaults are not written over a file that exists but cannot be read.
    if (errno == ENOENT) return std::optional<std::string>();
    return systemError("open", path);
  }
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const auto error = systemError("read", path);
      ::close(fd);
      return error;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

// A failed reveal is logged and answered with an empty string rather than an error, so one lost
// key does not make the other settings unreadable.
std::string revealed(const ValueProtection& protection, const std::string& stored, const char* name) {
  auto clear = protection.reveal(stored);
  if (clear) return *clear;
  // The services keep running and the user logs in again; the sealed
  // text stays in the file until then (see refuseLosingSealed).
  Log::error(std::string("Не удалось прочитать защищённое значение ") + name + " файла настроек - " +
             errorText(clear.error()) + kRecoveryHint);
  return {};
}

// A value sealed under a key that is gone (a lost or replaced "config.key")
// reads as empty; writing that empty value back would wipe the credentials
// for good. Such a write is refused and the sealed text kept, unless the
// writer brings a new value: that is the user entering the credentials again.
Error refuseLosingSealed(const fs::path& path, const ValueProtection& protection, const Settings& next) {
  auto text = readText(path);
  // With no old text to read, or none that decodes below, there is no sealed value to compare and
  // the write goes on.
  if (!text || !*text) return nullptr;
  auto stored = decodeSettingsYaml(**text, Settings{});
  if (!stored) return nullptr;
  const struct {
    const char* name;
    const std::string& stored;
    const std::string& next;
  } fields[] = {{"client.token", stored->client.token, next.client.token},
                {"client.password", stored->client.password, next.client.password}};
  for (const auto& field : fields) {
    // A field passes when it brings a new value, when the stored one is not sealed, or when the
    // stored one still opens, so clearing a readable credential is allowed. Each field is judged
    // alone: a new token with an empty password is still refused if the stored password cannot be
    // opened.
    if (!field.next.empty() || !field.stored.starts_with(kProtectedPrefix) || protection.reveal(field.stored)) continue;
    auto error =
        newError(std::string("защищённое значение ") + field.name + " файла настроек не расшифровывается (ключ \"" +
                 ValueProtection::keyFileFor(path).filename().string() +
                 "\" утерян или заменён); запись настроек отклонена, чтобы не стереть его");
    Log::error(errorText(error) + kRecoveryHint);
    return error;
  }
  return nullptr;
}

Result<Settings> decodeFile(const fs::path& path, const std::string& text) {
  // A blank file is an error, not a missing file, so GetSettings does not replace it with
  // defaults.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return readBackEmpty();
  // Not defaultSettings(): that would invent a different installation id on each read of a file
  // that lacks one. Here an absent id stays empty.
  Settings base;
  base.serverUrl = defaultServerUrl();
  auto decoded = decodeSettingsYaml(text, base);
  if (!decoded) return decoded.error();
  const ValueProtection protection(ValueProtection::keyFileFor(path));
  decoded->client.token = revealed(protection, decoded->client.token, "client.token");
  decoded->client.password = revealed(protection, decoded->client.password, "client.password");
  decoded->serverUrl = withScheme(decoded->serverUrl);
  return decoded;
}

// Missing file: std::nullopt.
Result<std::optional<Settings>> readLocked(const fs::path& path) {
  auto text = readText(path);
  if (!text) return text.error();
  if (!*text) return std::optional<Settings>();
  auto decoded = decodeFile(path, **text);
  if (!decoded) return decoded.error();
  return std::optional<Settings>(std::move(*decoded));
}

Error writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    // A write may also take only part of the bytes; the loop then goes on with the rest.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return newError(std::string("write: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return nullptr;
}

// Needs the ConfigLock held: the temporary name is fixed, so two writers at once would write into
// the same file. The settings come by value because the credentials are replaced by their sealed
// form before encoding.
Error writeLocked(const fs::path& path, Settings settings) {
  const ValueProtection protection(ValueProtection::keyFileFor(path));
  // Has to run before the rename, while the old sealed text is still there to compare with.
  if (auto refused = refuseLosingSealed(path, protection, settings)) return refused;
  auto token = protection.protect(settings.client.token);
  if (!token) return wrapError("client.token", token.error());
  auto password = protection.protect(settings.client.password);
  if (!password) return wrapError("client.password", password.error());
  settings.client.token = *token;
  settings.client.password = *password;
  const std::string text = encodeSettingsYaml(settings);

  // The whole file is replaced at once: a failure half-way leaves the
  // previous settings in place.
  const fs::path temporary = path.string() + ".tmp";
  // Owner-only: the file holds the sealed credentials.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return systemError("open", temporary);
  ::fchmod(fd, 0600);
  // Written in two parts so that the hook can run with the temporary file incomplete: 301 bytes go
  // out as 150 and then 151.
  const size_t half = text.size() / 2;
  Error error = writeAll(fd, std::string_view(text).substr(0, half));
  if (!error) {
    std::function<void()> hook;
    {
      std::lock_guard lock(hookMutex);
      hook = halfWrittenHook;
    }
    if (hook) hook();
    error = writeAll(fd, std::string_view(text).substr(half));
  }
  // Flushed before the rename; otherwise a crash could leave the final name pointing at a file
  // whose data never reached the disk.
  if (!error && ::fsync(fd) != 0) error = systemError("sync", temporary);
  // The descriptor is closed on every outcome, but an earlier error is the one reported.
  if (::close(fd) != 0 && !error) error = systemError("close", temporary);
  // The temporary file lies in the same folder, so the rename swaps the files in one step and a
  // reader sees either the old or the new one.
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = systemError("rename", temporary);
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  // Flushing the folder makes the rename itself last through a crash. A failure here is not
  // reported, since the new file is already in place.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return nullptr;
}

Result<Settings> writeAndReadBack(const fs::path& path, const Settings& settings) {
  if (auto error = writeLocked(path, settings)) return error;
  auto back = readLocked(path);
  if (!back) return back.error();
  if (!*back) return readBackEmpty();
  return std::move(**back);
}

// The file as it stands (nothing when it is missing), read with the lock
// taken; the lock stays held while the caller goes on.
struct LockedRead {
  ConfigLock lock;
  std::optional<Settings> current;
};

// On an error the local lock is destroyed and so released; on success it moves into the result,
// and the caller holds it as long as it keeps that object.
Result<LockedRead> lockedRead(const fs::path& path) {
  auto lock = ConfigLock::acquire();
  if (!lock) return lock.error();
  auto current = readLocked(path);
  if (!current) return current.error();
  return LockedRead{std::move(*lock), std::move(*current)};
}

fs::path chosenPath(const std::string& path) {
  if (!path.empty()) return path;
  const auto file = defaultSettingsPath();
  // Only the default folder is created; for a path the caller names, the folder must already exist
  // or the write fails.
  Log::makeFolders(file.parent_path());
  return file;
}

}  // namespace

void setSettingsHalfWrittenHook(std::function<void()> hook) {
  std::lock_guard lock(hookMutex);
  halfWrittenHook = std::move(hook);
}

fs::path defaultSettingsPath() { return Shell::GetDefaultDataDirectory() / "config.yaml"; }

Result<Settings> GetSettings(const std::string& givenPath) {
  const fs::path path = chosenPath(givenPath);
  auto file = lockedRead(path);
  if (!file) return file.error();
  if (file->current) return std::move(*file->current);
  // Still under the lock held by file: of two services starting together, the second waits and
  // then reads the first one's installation id instead of writing its own.
  return writeAndReadBack(path, defaultSettings());
}

Error SetSettings(const std::string& givenPath, const Settings& settings) {
  const fs::path path = chosenPath(givenPath);
  auto lock = ConfigLock::acquire();
  if (!lock) return lock.error();
  auto back = writeAndReadBack(path, settings);
  return back ? nullptr : back.error();
}

// change runs with the lock held, so it must not call GetSettings, SetSettings or UpdateSettings,
// even for another path: they take the same lock and would wait forever.
Result<Settings> UpdateSettings(const std::string& givenPath, const std::function<Error(Settings&)>& change) {
  const fs::path path = chosenPath(givenPath);
  auto file = lockedRead(path);
  if (!file) return file.error();
  Settings settings = file->current ? std::move(*file->current) : defaultSettings();
  // Leaving here also means that a missing file is not created.
  if (auto error = change(settings)) return error;
  return writeAndReadBack(path, settings);
}

}  // namespace Trevo::Settings
