// The one process-wide logger of the driver. Every layer writes its lines
// through it: a category name, a level and a wide printf-style format.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10 {

class Logger : public Utils::Threading::Routine {
 public:
  enum Level { Error = 300, Warn = 400, Info = 600, Debug = 700 };

  static Logger& instance();

  void thread_routine() override;  // the configuration poll

  void start();
  void stop();
  void reconfigure();
  void readConfig();

  void error(const char* category, const wchar_t* fmt, ...);
  void warn(const char* category, const wchar_t* fmt, ...);
  void info(const char* category, const wchar_t* fmt, ...);
  void debug(const char* category, const wchar_t* fmt, ...);

  void setCurrentLabel(const wchar_t* label);
  void initNamedObjectLogger(const std::wstring& logId);

  // Sees every line handed to the back end, before level filtering; lets
  // tests check what a layer logged. Pass an empty function to remove it.
  struct Line {
    Level level;
    std::string category;
    std::wstring message;
  };
  using LineObserver = std::function<void(const Line&)>;
  void setLineObserver(LineObserver observer);

  ~Logger();

 private:
  Logger();
  void write(Level level, const char* category, const wchar_t* fmt, va_list args);

  std::unique_ptr<Utils::Threading::Mutex> logMutex_;
  std::unique_ptr<Utils::Threading::Mutex> threadMutex_;
  std::unique_ptr<Utils::Threading::Thread> pollThread_;
  LineObserver observer_;
};

std::wstring lutHexString(const unsigned char* bytes, int count);
void log_dmp_debug(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
void log_dmp_info(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
void log_dmp_warn(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
void log_dmp_error(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
std::string defaultConfig();

}  // namespace Plix10
