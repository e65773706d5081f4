#include "driver/logging/logger.h"

#include <cstdarg>
#include <cstdio>

#include "driver/utils/encodings.h"
#include "driver/utils/string_utils.h"

namespace Plix10 {

Logger& Logger::instance() {
  static Logger* logger = new Logger();
  return *logger;
}

Logger::Logger()
    : logMutex_(Utils::Threading::Mutex::create()),
      threadMutex_(Utils::Threading::Mutex::create()),
      pollThread_(Utils::Threading::Thread::create(this, "LOGPOLL")) {}

Logger::~Logger() { stop(); }

void Logger::thread_routine() {}

void Logger::start() {
  Utils::Threading::ScopedMutex guard(threadMutex_);
  if (pollThread_->isStopped()) pollThread_->start(5000, -1);
}

void Logger::stop() {
  Utils::Threading::ScopedMutex guard(threadMutex_);
  if (!pollThread_->isStopped()) pollThread_->stop();
}

void Logger::reconfigure() {}
void Logger::readConfig() {}
void Logger::setCurrentLabel(const wchar_t*) {}
void Logger::initNamedObjectLogger(const std::wstring&) {}

void Logger::setLineObserver(LineObserver observer) {
  Utils::Threading::ScopedMutex guard(logMutex_);
  observer_ = std::move(observer);
}

void Logger::write(Level level, const char* category, const wchar_t* fmt, va_list args) {
  try {
    Utils::Threading::ScopedMutex guard(logMutex_);
    std::wstring message = Utils::StringUtils::_format(fmt, args);
    if (observer_) observer_(Line{level, category, message});
    if (level <= Warn) {
      std::fprintf(stderr, "%s %s\n", category,
                   Utils::Encodings::to_char(message, Utils::Encodings::Utf8).c_str());
    }
  } catch (...) {
    // A failure inside logging is dropped, never passed to the caller.
  }
}

#define PLIX_LOG_LEVEL(name, level)                              \
  void Logger::name(const char* category, const wchar_t* fmt, ...) { \
    va_list args;                                                \
    va_start(args, fmt);                                         \
    write(level, category, fmt, args);                           \
    va_end(args);                                                \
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

namespace {

std::wstring dumpLine(const std::wstring& title, const unsigned char* bytes, int count, int total) {
  std::wstring line = title + L" " + lutHexString(bytes, count);
  if (total < 0) return line + Utils::StringUtils::format(L"(%d bytes total)", count);
  return line + Utils::StringUtils::format(L"(%d/%d bytes)", count, total);
}

}  // namespace

void log_dmp_debug(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total) {
  Logger::instance().debug(category, L"%ls", dumpLine(title, bytes, count, total).c_str());
}
void log_dmp_info(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total) {
  Logger::instance().info(category, L"%ls", dumpLine(title, bytes, count, total).c_str());
}
void log_dmp_warn(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total) {
  Logger::instance().warn(category, L"%ls", dumpLine(title, bytes, count, total).c_str());
}
void log_dmp_error(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total) {
  Logger::instance().error(category, L"%ls", dumpLine(title, bytes, count, total).c_str());
}

std::string defaultConfig() { return {}; }

}  // namespace Plix10
