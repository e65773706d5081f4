// The web server's logger. Every line starts with the local date, time and
// microseconds and goes both to standard output and to a daily file in the
// log folder, so that an operator sees it live and finds it later. There are
// no levels: whatever is asked is written.
#pragma once

#include <cstdarg>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace Korvel::Logging {

class WebLogger {
 public:
  // Without a folder the lines go to standard output only.
  explicit WebLogger(const std::optional<std::filesystem::path>& folder);
  ~WebLogger();
  WebLogger(const WebLogger&) = delete;
  WebLogger& operator=(const WebLogger&) = delete;

  void Println(std::string_view line);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes the line, then aborts the caller's flow with a fault that only
  // the crash guards catch.
  [[noreturn]] void Panic(std::string_view line);
  [[noreturn]] void Panicf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes the line, then ends the process with status 1.
  [[noreturn]] void Fatal(std::string_view line);
  [[noreturn]] void Fatalf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // One more place for the lines (tests read what was written).
  void addSink(std::shared_ptr<spdlog::sinks::sink> sink);
  void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);

  // The daily file's name in the log folder, before the date is added.
  static constexpr const char* fileName = "korvel.log";

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<void> fanOut_;
};

// The folder of the process-wide logger's daily file; takes effect only
// before the first call of Logger().
void setLogDirectory(std::filesystem::path folder);
// The process-wide logger, made at the first call.
WebLogger& Logger();

// The printf form of a format and its values.
std::string formatText(const char* format, va_list values);

}  // namespace Korvel::Logging
