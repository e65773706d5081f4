#include "driver/logging/logger.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <sstream>

#include "driver/logging/backend/appender.h"
#include "driver/logging/backend/category.h"
#include "driver/logging/backend/property_configurator.h"
#include "driver/logging/thread_registry.h"
#include "driver/platform/os_files.h"
#include "driver/platform/os_utils.h"
#include "driver/platform/utf8.h"
#include "driver/utils/encodings.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/wide_format.h"

namespace Plix10 {

using LogBackend::Appender;
using LogBackend::Category;
using LogBackend::PropertyConfigurator;
using Utils::Encodings;
using Utils::Threading::ScopedMutex;

namespace {

// A ".fileName" line: dates put in, and the file's folder made.
std::string editFileNameLine(std::string line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Utils::StringUtils::replace(line, "%Y", Utils::StringUtils::format("%d", local.tm_year + 1900));
  Utils::StringUtils::replace(line, "%m", Utils::StringUtils::format("%02d", local.tm_mon + 1));
  Utils::StringUtils::replace(line, "%d", Utils::StringUtils::format("%02d", local.tm_mday));

  const std::vector<std::string> pieces = Utils::StringUtils::split(line, "=", false);
  if (pieces.size() == 2) {
    const std::string fileName = Encodings::wstr_to_utf8(Utils::StringUtils::replaceVariables(
        Utils::StringUtils::trim(Encodings::utf8_to_wstr(pieces[1]), true, true, L" ")));
    const size_t slash = fileName.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat status;
      const std::string folder = fileName.substr(0, slash);
      if (stat(folder.c_str(), &status) != 0) Utils::OSUtils::makeFolders(folder);
    }
  }
  return line;
}

void configureBackEnd(std::istream& in) {
  PropertyConfigurator::reset();
  try {
    PropertyConfigurator::configure(in);
  } catch (...) {
    // A rejected configuration keeps what was set up before the fault.
  }
}

std::string logFile(const std::string& folder, const char* name) {
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

const char* const kFilePattern = "%d{%Y.%m.%d %H:%M:%S.%l} %t %-5p [%c] %m%n";

}  // namespace

bool isSafeLogId(const std::wstring& logId) {
  if (logId.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : logId) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

Logger& Logger::instance() {
  static Logger* logger = new Logger();  // used by threads until the process ends
  return *logger;
}

Logger::Logger() : logMutex_(Utils::Threading::Mutex::create()), threadMutex_(Utils::Threading::Mutex::create()) {
  reconfigure();
  pollThread_.reset(Utils::Threading::Thread::create(this, "LOGPOLL"));
}

Logger::~Logger() { stop(); }

void Logger::start() {
  ScopedMutex guard(threadMutex_);
  if (pollThread_->isStopped()) pollThread_->start(5000, -1);
}

void Logger::stop() {
  ScopedMutex guard(threadMutex_);
  if (!pollThread_->isStopped()) pollThread_->stop();
}

bool Logger::isPolling() const {
  ScopedMutex guard(threadMutex_);
  return !pollThread_->isStopped();
}

std::wstring Logger::configPath() const {
  ScopedMutex guard(logMutex_);
  return configPath_;
}

int32_t Logger::configTime() const {
  ScopedMutex guard(logMutex_);
  return configTime_;
}

void Logger::setHandleIdsProvider(HandleIdsProvider provider) {
  ScopedMutex guard(logMutex_);
  handleIds_ = std::move(provider);
}

void Logger::reconfigure() {
  try {
    ScopedMutex guard(logMutex_);
    configPath_ = Encodings::utf8_to_wstr(Utils::OSUtils::configFile());
    configTime_ = 0;
    readConfigLocked();
  } catch (...) {
  }
}

void Logger::readConfig() {
  try {
    ScopedMutex guard(logMutex_);
    readConfigLocked();
  } catch (...) {
  }
}

void Logger::thread_routine() {
  ScopedMutex guard(logMutex_);
  const int64_t modified = Utils::OSUtils::getFileLastWriteTime(configPath_);
  if (modified != 0 && modified == configTime_) return;
  readConfigLocked();
}

void Logger::readConfigLocked() {
  const std::string path = Encodings::wstr_to_utf8(configPath_);
  std::ifstream file(path, std::ios::binary);
  if (file) {
    std::string text;
    std::string line;
    while (std::getline(file, line)) {
      if (line.find(".fileName") != std::string::npos) line = editFileNameLine(line);
      text += line;
      text += '\n';
    }
    std::istringstream in(text);
    configureBackEnd(in);
  } else {
    // The folder of the configuration file may not exist yet on a first run.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) Utils::OSUtils::makeFolders(path.substr(0, slash));
    {
      Utils::OSUtils::makeOwnerOnlyFile(path);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << defaultConfig();
    }
    std::ifstream reread(path, std::ios::binary);
    if (reread) {
      configureBackEnd(reread);
    } else {
      std::istringstream nothing;
      configureBackEnd(nothing);
    }
  }

  // A named category writes only through its own appenders; one that the
  // configuration does not name keeps writing through the root.
  for (const std::string& name : PropertyConfigurator::configuredCategories()) {
    Category::getInstance(name).setAdditivity(false);
  }
  configTime_ = Utils::OSUtils::getFileLastWriteTime(configPath_);

  if (handleIds_) {
    for (const std::wstring& id : handleIds_()) initNamedObjectLogger(id);
  }
}

void Logger::initNamedObjectLogger(const std::wstring& logId) {
  if (logId.empty() || !isSafeLogId(logId)) return;
  try {
    ScopedMutex guard(logMutex_);
    initNamedObjectLoggerLocked(Encodings::wstr_to_utf8(logId));
  } catch (...) {
  }
}

void Logger::initNamedObjectLoggerLocked(const std::string& logId) {
  const std::vector<Category*> categories = Category::getCurrentCategories();
  Appender::cloneAppenders(logId);
  Category* labelledRoot = &Category::getRoot();
  for (size_t i = 0; i < categories.size(); ++i) {
    Category* source = categories[i];
    if (source->getName().find('#') != std::string::npos) continue;
    Category& copy = Category::getInstance(source->getName() + "#" + logId);
    // The root's copy heads every other copy, also when it was made before:
    // a category copied again (it has no appenders of its own) must still
    // lead to the handle's files, not to the common ones.
    if (i == 0) labelledRoot = &copy;
    if (!copy.getAllAppenders().empty()) continue;
    if (i == 0) {
      copy.setParent(nullptr);
    } else {
      copy.setParent(labelledRoot);
      // Mirrors the source: named categories are cut off from the root's
      // appenders, others reach the handle's copy of the root.
      copy.setAdditivity(source->getAdditivity());
    }
    copy.setPriority(source->getPriority());
    for (Appender* appender : source->getAllAppenders()) {
      copy.addAppender(Appender::getAppender(appender->getName() + "#" + logId));
    }
  }
}

void Logger::releaseNamedObjectLogger(const std::wstring& logId) {
  if (logId.empty() || !isSafeLogId(logId)) return;
  try {
    ScopedMutex guard(logMutex_);
    if (handleIds_) {
      for (const std::wstring& id : handleIds_()) {
        if (id == logId) return;  // another live handle writes through them
      }
    }
    const std::string id = Encodings::wstr_to_utf8(logId);
    // Categories first: once they are gone nothing refers to the clones.
    targets_.clear();
    Category::removeCopies(id);
    Appender::deleteClones(id);
    // The label stays: a handle made later with the id writes under it again.
  } catch (...) {
  }
}

Category& Logger::labelledCategory(const std::string& name, const std::string& logId) {
  if (logId.empty()) return Category::getInstance(name);
  const std::string copyName = name + "#" + logId;
  if (Category* existing = Category::exists(copyName)) return *existing;
  Category& copy = Category::getInstance(copyName);
  if (Category* parent = copy.getParent()) {
    copy.setParent(&Category::getInstance(parent->getName() + "#" + logId));
  }
  return copy;
}

void Logger::setCurrentLabel(const wchar_t* label) {
  try {
    ScopedMutex guard(logMutex_);
    labels_[Utils::Log::getCurrentThreadRegisteredId()] = Encodings::wstr_to_utf8(label ? label : L"");
  } catch (...) {
  }
}

void Logger::setLineObserver(LineObserver observer) {
  ScopedMutex guard(logMutex_);
  observer_ = std::move(observer);
  observed_.store(static_cast<bool>(observer_), std::memory_order_release);
}

bool Logger::mayBeWritten(Level level) const {
  return level <= Category::loosestPriority() || observed_.load(std::memory_order_acquire);
}

LogBackend::Category& Logger::targetCategory(const char* category, const std::wstring& logId) {
  return labelledCategory(category, isSafeLogId(logId) ? Encodings::wstr_to_utf8(logId) : std::string());
}

Logger::Target Logger::target(const char* category) {
  const std::wstring& logId = Utils::Log::getCurrentThreadRegisteredId();
  auto entry = targets_.find(logId);
  if (entry == targets_.end()) {
    entry = targets_.emplace(logId, CachedLogId{&labels_[logId], {}}).first;
  }
  for (const CachedCategory& cached : entry->second.categories) {
    if (cached.name == category) return Target{cached.category, entry->second.label};
  }
  Category& resolved = targetCategory(category, logId);
  entry->second.categories.push_back(CachedCategory{category, &resolved});
  return Target{&resolved, entry->second.label};
}

template <typename MakeWide, typename MakeUtf8>
void Logger::emit(Level level, const char* category, MakeWide&& makeWide, MakeUtf8&& makeUtf8) {
  if (!mayBeWritten(level)) return;
  try {
    ScopedMutex guard(logMutex_);
    const Target to = target(category);
    // The observer sees lines of every level, so only without it may a line
    // below the category's level go unformatted.
    if (!observer_ && !to.category->isPriorityEnabled(level)) return;
    std::string message;
    if (observer_) {
      const std::wstring wide = makeWide();
      observer_(Line{level, category, wide});
      message = Encodings::wstr_to_utf8(wide);
    } else {
      message = makeUtf8();
    }
    to.category->setLabel(*to.label);
    to.category->log(level, std::move(message));
  } catch (...) {
    // A failure inside logging is dropped, never passed to the caller.
  }
}

void Logger::write(Level level, const char* category, const wchar_t* fmt, va_list args) {
  emit(
      level, category, [&] { return Utils::StringUtils::_format(fmt, args); },
      [&] { return Utils::WideFormat::format_utf8(fmt, args); });
}

namespace {

// The bytes as "XX " each, in ASCII as lutHexString writes them wide.
void appendHexBytes(std::string& line, const unsigned char* bytes, int count) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    const char pair[3] = {kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 0x0F], ' '};
    line.append(pair, 3);
  }
}

void appendDumpDecimal(std::string& line, int value) {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof(digits), value);
  line.append(digits, written.ptr);
}

// "(<count>/<total> bytes)", or "(<count> bytes total)" for a negative total;
// every packet's dump ends with it, so it goes straight onto the line.
void appendDumpCount(std::string& line, int count, int total) {
  line += '(';
  appendDumpDecimal(line, count);
  if (total < 0) {
    line += " bytes total)";
    return;
  }
  line += '/';
  appendDumpDecimal(line, total);
  line += " bytes)";
}

std::string dumpCountText(int count, int total) {
  std::string text;
  appendDumpCount(text, count, total);
  return text;
}

}  // namespace

void Logger::dump(Level level, const char* category, const std::wstring& title, const unsigned char* bytes, int count,
                  int total) {
  dumpTitled(
      level, category, [&]() -> const std::wstring& { return title; }, bytes, count, total);
}

void Logger::lazyDump(Level level, const char* category, LineMaker title, const unsigned char* bytes, int count,
                      int total) {
  dumpTitled(level, category, title, bytes, count, total);
}

template <typename Title>
void Logger::dumpTitled(Level level, const char* category, const Title& makeTitle, const unsigned char* bytes,
                        int count, int total) {
  // A dump is the costliest line to build and most often one whose level is
  // off, so it is built inside the check.
  emit(
      level, category,
      [&] {
        std::wstring line = makeTitle() + L" " + lutHexString(bytes, count);
        line += Encodings::utf8_to_wstr(dumpCountText(count, total));
        return line;
      },
      [&] {
        const std::wstring& title = makeTitle();
        std::string line;
        line.reserve(title.size() + 1 + static_cast<size_t>(count > 0 ? count : 0) * 3 + 32);
        // A title that is no text ends the line where it stops being one,
        // as the conversion of the whole line would.
        if (!Utils::Utf8::appendFromWide(line, title.data(), title.size())) return line;
        line += ' ';
        appendHexBytes(line, bytes, count);
        appendDumpCount(line, count, total);
        return line;
      });
}

namespace {

// A piece ends at its first zero character, as "%ls" of its text would.
std::wstring_view logPieceText(std::wstring_view part) { return part.substr(0, part.find(L'\0')); }

}  // namespace

void Logger::pieces(Level level, const char* category, std::initializer_list<std::wstring_view> parts) {
  emit(
      level, category,
      [&] {
        std::wstring line;
        for (std::wstring_view part : parts) line.append(logPieceText(part));
        return line;
      },
      [&] {
        std::string line;
        size_t length = 0;
        for (std::wstring_view part : parts) length += part.size();
        line.reserve(length + length / 4);
        // A piece that is no text ends the line there, as the conversion of
        // the whole line would.
        for (std::wstring_view part : parts) {
          const std::wstring_view text = logPieceText(part);
          if (!Utils::Utf8::appendFromWide(line, text.data(), text.size())) break;
        }
        return line;
      });
}

void Logger::lazy(Level level, const char* category, LineMaker make) {
  emit(
      level, category, [&] { return std::wstring(logPieceText(make())); },
      [&] {
        std::string line;
        const std::wstring made = make();
        const std::wstring_view text = logPieceText(made);
        line.reserve(text.size() + text.size() / 4);
        // A line that stops being text ends there, as its conversion would.
        Utils::Utf8::appendFromWide(line, text.data(), text.size());
        return line;
      });
}

bool Logger::isEnabled(const char* category, Level level) {
  if (!mayBeWritten(level)) return false;
  try {
    ScopedMutex guard(logMutex_);
    if (observer_) return true;
    return target(category).category->isPriorityEnabled(level);
  } catch (...) {
    return true;  // let the line try; its own write drops it on failure
  }
}

#define PLIX_LOG_LEVEL(name, level)                                  \
  void Logger::name(const char* category, const wchar_t* fmt, ...) { \
    va_list args;                                                    \
    va_start(args, fmt);                                             \
    write(level, category, fmt, args);                               \
    va_end(args);                                                    \
  }
PLIX_LOG_LEVEL(error, Error)
PLIX_LOG_LEVEL(warn, Warn)
PLIX_LOG_LEVEL(info, Info)
PLIX_LOG_LEVEL(debug, Debug)
#undef PLIX_LOG_LEVEL

std::wstring lutHexString(const unsigned char* bytes, int count) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  if (count < 0) return text;
  text.reserve(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
    text.push_back(L' ');
  }
  return text;
}

#define PLIX_LOG_DUMP(name, level)                                                                               \
  void name(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total) { \
    Logger::instance().dump(level, category, title, bytes, count, total);                                        \
  }
PLIX_LOG_DUMP(log_dmp_debug, Logger::Debug)
PLIX_LOG_DUMP(log_dmp_info, Logger::Info)
PLIX_LOG_DUMP(log_dmp_warn, Logger::Warn)
PLIX_LOG_DUMP(log_dmp_error, Logger::Error)
#undef PLIX_LOG_DUMP

std::string defaultConfig() {
  const std::string folder = Utils::OSUtils::logDirectory();
  std::string text;
  auto line = [&text](const std::string& content) { text += content + "\n"; };
  line("log4cpp.rootCategory=ERROR, file, logcat");
  line("log4cpp.category.FiscalPrinter=INFO, file, logcat");
  line("log4cpp.category.Transport=INFO, file, logcat");
  line("log4cpp.category.EthernetOverTransport=INFO, ofd, logcat");
  line("log4cpp.category.DeviceDebug=INFO, device_debug, logcat");
  line("log4cpp.category.1C=INFO, file1C, logcat");
  line("");
  line("log4cpp.appender.console=ConsoleAppender");
  line("log4cpp.appender.console.layout=PatternLayout");
  line(std::string("log4cpp.appender.console.layout.ConversionPattern=") + kFilePattern);
  line("");
  line("log4cpp.appender.logcat=LogCatAppender");
  line("log4cpp.appender.logcat.layout=PatternLayout");
  line("log4cpp.appender.logcat.layout.ConversionPattern=%t %-5p [%c] %m%n");
  const struct {
    const char* appender;
    const char* file;
  } kFiles[] = {
      {"file", "plix10.log"}, {"ofd", "ofd.log"}, {"device_debug", "device_debug.log"}, {"file1C", "plix1C.log"}};
  for (const auto& f : kFiles) {
    const std::string prefix = std::string("log4cpp.appender.") + f.appender;
    line("");
    line(prefix + "=DailyRollingFileAppender");
    line(prefix + ".fileName=" + logFile(folder, f.file));
    line(prefix + ".maxDaysKeep=14");
    line(prefix + ".layout=PatternLayout");
    line(prefix + ".layout.ConversionPattern=" + kFilePattern);
  }
  line("");
  return text;
}

}  // namespace Plix10
