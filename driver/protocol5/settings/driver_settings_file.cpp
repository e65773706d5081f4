#include "driver/protocol5/settings/driver_settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/platform/file_replace.h"
#include "driver/platform/os_files.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

using Utils::Encodings;

constexpr const char* kCashierName = "182";
constexpr const char* kCashierInn = "183";

// Added in this order to whatever the file holds.
struct DefaultMember {
  const char* name;
  Json::Value value;
};
const DefaultMember* defaultMembers(size_t& count) {
  // 1 is the device value of the payment form "Безналичными".
  static const DefaultMember kDefaults[] = {
      {"253", 1},        {"254", 1}, {"255", 1}, {"256", 1}, {"257", 1},    {kCashierName, "СИС. АДМИНИСТРАТОР"},
      {kCashierInn, ""}, {"299", 0}, {"9", 1},   {"65", 0},  {"10000", ""},
  };
  count = std::size(kDefaults);
  return kDefaults;
}

void addDefaults(Json::Value& settings) {
  if (!settings.isObject()) settings = Json::Value(Json::objectValue);
  size_t count = 0;
  const DefaultMember* defaults = defaultMembers(count);
  for (size_t i = 0; i < count; ++i) {
    if (!settings.isMember(defaults[i].name)) settings[defaults[i].name] = defaults[i].value;
  }
}

// The serial number becomes part of a file name of the driver's own, so a
// register (or a line) answering something else must not steer it to
// another place or to a name every such register would share.
bool namesAFile(const std::wstring& serial) {
  if (serial.empty() || serial.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : serial) {
    if (c == L'/' || c == L'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

// A refused serial number may hold anything; the log gets it in one line.
std::wstring printable(const std::wstring& serial) {
  constexpr size_t kMaxShown = 64;
  std::wstring shown = serial.substr(0, kMaxShown);
  for (wchar_t& c : shown) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = L'?';
  }
  if (serial.size() > kMaxShown) shown += L"...";
  return shown;
}

std::string fileText(const Json::Value& settings) { return Utils::JsonUtils::jsonToCStringStyled(settings, "\t"); }

// The exchange sends the cashier's name and taxpayer number only as a
// sensitive command; the settings log line must not undo that.
std::wstring textForLog(const Json::Value& settings) {
  if (settings.isNull()) return std::wstring();
  Json::Value shown = settings;
  for (const char* name : {kCashierName, kCashierInn}) {
    if (shown.isObject() && shown.isMember(name)) shown[name] = "";
  }
  return Encodings::utf8_to_wstr(fileText(shown));
}

enum class FileRead { Read, Missing, Unreadable };

FileRead readFile(const std::string& path, std::string& content) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
  if (!S_ISREG(status.st_mode)) return FileRead::Unreadable;
  std::ifstream file(path, std::ios::binary);
  if (!file) return FileRead::Unreadable;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  content = bytes.str();
  return FileRead::Read;
}

std::string temporaryNameFor(const std::string& path, const void* writer) {
  return path + ".tmp-" + Encodings::wstr_to_utf8(Utils::OSUtils::generateUniqueString(writer));
}

}  // namespace

// Marks one outer operation: the path is resolved once inside it.
class DriverSettingsFile::Use {
 public:
  explicit Use(DriverSettingsFile& file) : file_(file) { ++file_.useDepth_; }
  ~Use() {
    if (--file_.useDepth_ == 0) {
      file_.pathResolved_ = false;
      file_.usePath_.clear();
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  DriverSettingsFile& file_;
};

DriverSettingsFile::DriverSettingsFile(SerialNumberSource serial) : serial_(std::move(serial)) {}

std::wstring DriverSettingsFile::tablesFilePath() {
  Use use(*this);
  return resolvePath();
}

std::wstring DriverSettingsFile::resolvePath() {
  if (pathResolved_) return usePath_;
  Logger& log = Logger::instance();
  std::wstring serial = serial_.known ? serial_.known() : std::wstring();
  if (!namesAFile(serial) && serial_.query) {
    try {
      serial_.query();
    } catch (const Utils::Exception& error) {
      log.error(TAG, L"Ошибка запроса ЗН при чтении локальных настроек - %d/%d", error.code(), error.extendedCode());
    }
    serial = serial_.known ? serial_.known() : std::wstring();
  }
  std::wstring path;
  const Utils::Path folder = Utils::OSUtils::tablesDirectory();
  if (!namesAFile(serial)) {
    log.error(TAG, L"ЗН ККТ [%ls] не годится для имени файла локальных настроек, настройки только в памяти",
              printable(serial).c_str());
  } else if (folder.empty()) {
    // A relative name would land wherever the process happens to run.
    log.error(TAG, L"Папка локальных настроек неизвестна, настройки только в памяти");
  } else {
    path = (folder / Utils::Path(serial + L".json")).wtext();
  }
  if (useDepth_ > 0) {
    pathResolved_ = true;
    usePath_ = path;
  }
  return path;
}

std::wstring DriverSettingsFile::cacheFileName() const {
  const std::wstring serial = serial_.known ? serial_.known() : std::wstring();
  return namesAFile(serial) ? serial + L".json" : std::wstring();
}

void DriverSettingsFile::loadJsonSettings() {
  Use use(*this);
  load(resolvePath());
}

bool DriverSettingsFile::load(const std::wstring& widePath) {
  Logger& log = Logger::instance();
  if (widePath.empty()) {
    // Nothing to read or write: the values of this session live in memory.
    Json::Value settings = detached_ ? settings_ : Json::Value();
    addDefaults(settings);
    settings_ = std::move(settings);
    if (!detached_) writtenWhileDetached_ = Json::Value(Json::objectValue);
    detached_ = true;
    return false;
  }
  detached_ = false;
  writtenWhileDetached_ = Json::Value();
  log.info(TAG, L"Читаем локальные настройки из [%ls]", widePath.c_str());
  const std::string path = Encodings::wstr_to_utf8(widePath);
  Json::Value settings;
  std::string content;
  const FileRead read = readFile(path, content);
  if (read == FileRead::Unreadable) {
    // Something is there that this process cannot read: replacing it with
    // the defaults would destroy it.
    log.error(TAG, L"Не удалось прочитать локальные настройки [%ls], файл не перезаписан", widePath.c_str());
    settings_ = Json::Value();
    addDefaults(settings_);
    return false;
  }
  const bool exists = read == FileRead::Read;
  bool damageNotKept = false;
  if (exists) {
    std::string errors;
    const auto status = Utils::JsonUtils::readJson(content, settings, &errors);
    const bool damaged = status != Utils::JsonUtils::JsonReadStatus::Parsed || !settings.isObject();
    if (status == Utils::JsonUtils::JsonReadStatus::Parsed && !settings.isObject())
      errors = "корневое значение не является объектом JSON";
    if (!settings.isObject()) settings = Json::Value();
    log.info(TAG, L"Прочитаны настройки: [%ls]", textForLog(settings).c_str());
    if (damaged) {
      log.error(TAG, L"Ошибка разбора локальных настроек (%ls)", Encodings::utf8_to_wstr(errors).c_str());
      damageNotKept = !keepDamagedFile(path, content);
    }
  }
  addDefaults(settings);
  if (!exists)
    log.info(TAG, L"Файл пустой, созданы настройки по умолчанию: [%ls]",
             Utils::JsonUtils::jsonToStringStyled(settings).c_str());
  settings_ = std::move(settings);
  // Bytes that could not be set aside stay where they are: rewriting the
  // file would lose them for good.
  return !damageNotKept && save(widePath);
}

bool DriverSettingsFile::keepDamagedFile(const std::string& path, const std::string& content) {
  Logger& log = Logger::instance();
  const std::string copy = path + ".bad";
  const Utils::FileReplaceResult result = Utils::replaceFileContent(copy, content, temporaryNameFor(copy, this));
  if (!result.written) {
    log.error(TAG, L"Не удалось сохранить копию повреждённых локальных настроек в [%ls] (%ls), файл не перезаписан",
              Encodings::utf8_to_wstr(copy).c_str(), Encodings::utf8_to_wstr(result.reason).c_str());
    return false;
  }
  log.warn(TAG, L"Повреждённые локальные настройки сохранены в [%ls]", Encodings::utf8_to_wstr(copy).c_str());
  return true;
}

bool DriverSettingsFile::save(const std::wstring& widePath) {
  if (widePath.empty()) return false;
  const std::string path = Encodings::wstr_to_utf8(widePath);
  // A new installation has no tables folder yet.
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) Utils::OSUtils::makeFolders(path.substr(0, slash));
  const Utils::FileReplaceResult result =
      Utils::replaceFileContent(path, fileText(settings_), temporaryNameFor(path, this));
  if (!result.written)
    Logger::instance().error(TAG, L"Ошибка записи локальных настроек в [%ls] (%ls)", widePath.c_str(),
                             Encodings::utf8_to_wstr(result.reason).c_str());
  return result.written;
}

void DriverSettingsFile::ensureLoaded() {
  if (settings_.isNull()) {
    load(resolvePath());
    return;
  }
  if (!detached_) return;
  // The serial number is asked again on every use until it names a file;
  // then the file is read and what was written meanwhile is laid over it.
  const std::wstring path = resolvePath();
  if (path.empty()) return;
  const Json::Value written = writtenWhileDetached_;
  load(path);
  for (const std::string& name : written.getMemberNames()) settings_[name] = written[name];
}

Json::Value DriverSettingsFile::readJsonSetting(int number) {
  Use use(*this);
  ensureLoaded();
  return settings_.get(std::to_string(number), Json::Value());
}

std::wstring DriverSettingsFile::readTextSetting(int number) {
  const Json::Value value = readJsonSetting(number);
  if (value.isString()) return Encodings::utf8_to_wstr(value.asString());
  if (value.isBool()) return value.asBool() ? L"1" : L"0";
  if (value.isInt64()) return std::to_wstring(value.asInt64());
  if (value.isUInt64()) return std::to_wstring(value.asUInt64());
  return std::wstring();
}

bool DriverSettingsFile::readFlagSetting(int number) {
  // Read digit by digit, so that no stored number is too long to be on.
  const std::wstring text = readTextSetting(number);
  const size_t first = !text.empty() && text[0] == L'-' ? 1 : 0;
  if (first == text.size()) return false;
  bool nonZero = false;
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    nonZero = nonZero || text[i] != L'0';
  }
  return nonZero;
}

void DriverSettingsFile::writeJsonSetting(int number, const Json::Value& value) {
  Use use(*this);
  ensureLoaded();
  const std::string name = std::to_string(number);
  settings_[name] = value;
  if (detached_) writtenWhileDetached_[name] = value;
}

void DriverSettingsFile::removeJsonSetting(int number) {
  Use use(*this);
  ensureLoaded();
  const std::string name = std::to_string(number);
  settings_.removeMember(name);
  if (detached_) writtenWhileDetached_.removeMember(name);
  const std::wstring path = resolvePath();
  save(path);
  load(path);
}

bool DriverSettingsFile::saveJsonSettings() {
  Use use(*this);
  if (settings_.isNull()) {
    return load(resolvePath());
  }
  ensureLoaded();
  return save(resolvePath());
}

void DriverSettingsFile::removeJsonSettings() {
  Use use(*this);
  const std::wstring path = resolvePath();
  if (path.empty()) return;
  std::remove(Encodings::wstr_to_utf8(path).c_str());
}

bool DriverSettingsFile::resetJsonSettings() {
  Use use(*this);
  removeJsonSettings();
  if (detached_) {
    settings_ = Json::Value();
    detached_ = false;
  }
  return load(resolvePath());
}

}  // namespace Plix10::FiscalPrinter::Quen
