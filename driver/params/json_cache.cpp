#include "driver/params/json_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/platform/file_replace.h"
#include "driver/platform/os_files.h"
#include "driver/utils/encodings.h"

namespace Plix10::Utils {
namespace {

constexpr const char* kCategory = "FiscalPrinter";
constexpr int kAttempts = 3;

// One call at a time in this process, and one process at a time on the
// file: the advisory lock sits on a side file, because the cache file itself
// is replaced by rename and a lock on it would go with the old inode.
class CacheLock {
 public:
  explicit CacheLock(const std::string& path) : guard_(processMutex()) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~CacheLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  static std::mutex& processMutex() {
    static std::mutex mutex;
    return mutex;
  }
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

bool fileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

bool readText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// Parses the whole text. On failure `document` keeps what the reader built
// before it stopped and `error` says why. A top level that is no object
// counts as a failure too: the members of the store can only live in one.
bool parseObject(const std::string& text, Json::Value& document, std::string& error) {
  if (!JsonUtils::parseJson(text, document, &error)) {
    if (!document.isObject()) document = Json::Value();
    return false;
  }
  if (!document.isObject()) {
    error = "корневое значение не является объектом JSON";
    document = Json::Value();
    return false;
  }
  return true;
}

std::wstring styledForLog(const Json::Value& value) {
  Json::StyledWriter writer;
  return Encodings::utf8_to_wstr(JsonUtils::keepNonAsciiAsUtf8(writer.write(value)));
}

// The cache is only ever written under CacheLock, so one temporary name
// suffices. Returns an empty text on success, else the reason.
std::string replaceFile(const std::string& path, const std::string& text, bool& openFailed) {
  const FileReplaceResult result = replaceFileContent(path, text, path + ".tmp");
  openFailed = result.openFailed;
  if (result.openFailed) return "std::exception";
  return result.reason;
}

// The driver's cache folder joined with the name.
std::wstring resolve(const std::wstring& fileName) {
  std::wstring path;
  try {
    path = OSUtils::cacheFile(fileName).wtext();
  } catch (const std::exception&) {
    path = fileName;  // an absolute name is used as given
  }
  // Without a known cache folder a relative name would land wherever the
  // process happens to run: no file then.
  return !path.empty() && path[0] == L'/' ? path : std::wstring();
}

}  // namespace

Json::Value getCacheField(const std::wstring& fileName, const std::string& key) {
  Logger& log = Logger::instance();
  const std::wstring widePath = resolve(fileName);
  if (widePath.empty()) {
    log.error(kCategory, L"Ошибка при чтении кеша: папка кеша неизвестна");
    return Json::Value();
  }
  const std::string path = Encodings::wstr_to_utf8(widePath);
  log.info(kCategory, L"Чтение кеша: [%ls]", widePath.c_str());
  CacheLock lock(path);
  if (!fileExists(path)) {
    log.error(kCategory, L"Ошибка при чтении кеша: файл не найден!");
    return Json::Value();
  }
  Json::Value document;
  std::string text;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string error;
    if (!readText(path, text)) {
      error = std::strerror(errno);
      document = Json::Value();
    } else if (parseObject(text, document, error)) {
      break;
    }
    log.error(kCategory, L"Ошибка при чтении кеша: %ls", Encodings::utf8_to_wstr(error).c_str());
  }
  const Json::Value value = document.isObject() ? document.get(key, Json::Value()) : Json::Value();
  log.info(kCategory, L"Содержимое файла кеша:");
  log.info(kCategory, L"%ls", Encodings::utf8_to_wstr(text).c_str());
  log.info(kCategory, L"%ls = %ls", Encodings::utf8_to_wstr(key).c_str(), styledForLog(value).c_str());
  return value;
}

void setCacheField(const std::wstring& fileName, const std::string& key, const Json::Value& value) {
  Logger& log = Logger::instance();
  const std::wstring widePath = resolve(fileName);
  if (widePath.empty()) {
    log.error(kCategory, L"Ошибка при записи кеша: папка кеша неизвестна");
    return;
  }
  const std::string path = Encodings::wstr_to_utf8(widePath);
  log.info(kCategory, L"Запись кеша: [%ls]", widePath.c_str());
  // A new installation has no cache folder yet, and the lock and temporary
  // files need it before anything can be written.
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) OSUtils::makeFolders(path.substr(0, slash));
  CacheLock lock(path);
  Json::Value document;
  std::string text;
  if (fileExists(path) && readText(path, text)) {
    log.info(kCategory, L"Файл кеша (до изменения):");
    log.info(kCategory, L"%ls", Encodings::utf8_to_wstr(text).c_str());
    std::string error;
    if (!parseObject(text, document, error)) {
      log.error(kCategory, L"Файл кеша (до изменения) имеет некорректное содержимое (нарушен формат JSON)");
      log.info(kCategory, L"Перезапишем файл кеша ...");
    }
  } else {
    log.info(kCategory, L"Файл кеша [%ls] будет создан ...", widePath.c_str());
  }
  document[key] = value;
  const std::string newText = JsonUtils::jsonToCStringStyled(document, "\t");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool openFailed = false;
    const std::string error = replaceFile(path, newText, openFailed);
    if (error.empty()) {
      log.info(kCategory, L"Файл кеша успешно записан ...");
      log.info(kCategory, L"Записанный JSON: %ls", Encodings::utf8_to_wstr(newText).c_str());
      return;
    }
    if (openFailed) log.info(kCategory, L"Ошибка создания/открытия файла кеша (std::ofstream) ...");
    log.error(kCategory, L"Ошибка при записи кеша: %ls", Encodings::utf8_to_wstr(error).c_str());
  }
  log.error(kCategory, L"Не удалось призвести запись в файл кеша ...");
}

}  // namespace Plix10::Utils
