/*
 * Writes each line through one spdlog logger to a distributing sink, which passes it on to
 * standard output, the daily file and sinks added later. The printf forms build their text first
 * and hand it to the plain forms; Panic and Fatal write the line before they throw or end the
 * process. The shared logger is built once, at the first call of Logger(), from the folder set by
 * then.
 */
#include "korvel/pkg/logger/web_logger.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "services/platform/error.h"

namespace Korvel::Logging {
namespace {

// Local date, time with microseconds, then the line.
constexpr const char* linePattern = "%Y/%m/%d %H:%M:%S.%f %v";

std::mutex directoryMutex;
// Callers hold directoryMutex while they use the reference.
std::optional<std::filesystem::path>& configuredDirectory() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

}  // namespace

std::string formatText(const char* format, va_list values) {
  va_list copy;
  // The first pass only measures and uses up its list, so it works on a copy and the second pass
  // still has the original.
  va_copy(copy, values);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size <= 0) return {};
  // One byte more than the text, for the terminator that vsnprintf writes; the resize below takes
  // it off.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, values);
  text.resize(static_cast<size_t>(size));
  return text;
}

WebLogger::WebLogger(const std::optional<std::filesystem::path>& folder) {
  // One distributing sink in front, so that sinks added later (tests) join
  // without touching the logger's own list while another thread writes.
  auto fanOut = std::make_shared<spdlog::sinks::dist_sink_mt>();
  fanOut->add_sink(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  if (folder) {
    // A folder or file that cannot be made costs only the file: the reason goes to standard error
    // and standard output still gets the lines.
    try {
      std::filesystem::create_directories(*folder);
      // A new file each midnight; keeping old files is the program's
      // concern, so none is removed here.
      fanOut->add_sink(std::make_shared<spdlog::sinks::daily_file_sink_mt>((*folder / fileName).string(), 0, 0));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "log file in %s: %s\n", folder->c_str(), e.what());
    }
  }
  logger_ = std::make_shared<spdlog::logger>("korvel", fanOut);
  // Reaches the sinks already joined; one added later keeps its own pattern, as LogCapture needs.
  logger_->set_pattern(linePattern, spdlog::pattern_time_type::local);
  logger_->set_level(spdlog::level::trace);
  // Each line is flushed at once, so it can be read from the file while the program runs.
  logger_->flush_on(spdlog::level::trace);
  fanOut_ = fanOut;
}

WebLogger::~WebLogger() = default;

void WebLogger::Println(std::string_view line) {
  try {
    logger_->info(line);
  } catch (...) {
    // A line that cannot be written is dropped; the caller goes on.
  }
}

void WebLogger::Printf(const char* format, ...) {
  va_list values;
  va_start(values, format);
  const std::string line = formatText(format, values);
  va_end(values);
  Println(line);
}

void WebLogger::Panic(std::string_view line) {
  Println(line);
  throw Plix10::Services::Fault(std::string(line));
}

void WebLogger::Panicf(const char* format, ...) {
  va_list values;
  va_start(values, format);
  const std::string line = formatText(format, values);
  va_end(values);
  Panic(line);
}

void WebLogger::Fatal(std::string_view line) {
  Println(line);
  try {
    logger_->flush();
  } catch (...) {
  }
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flushes
  // before it.
  std::_Exit(1);
}

void WebLogger::Fatalf(const char* format, ...) {
  va_list values;
  va_start(values, format);
  const std::string line = formatText(format, values);
  va_end(values);
  Fatal(line);
}

void WebLogger::addSink(std::shared_ptr<spdlog::sinks::sink> sink) {
  // fanOut_ is held as void, so this cast must name the very type the constructor stored.
  std::static_pointer_cast<spdlog::sinks::dist_sink_mt>(fanOut_)->add_sink(std::move(sink));
}

void WebLogger::removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  std::static_pointer_cast<spdlog::sinks::dist_sink_mt>(fanOut_)->remove_sink(sink);
}

void setLogDirectory(std::filesystem::path folder) {
  std::lock_guard lock(directoryMutex);
  configuredDirectory() = std::move(folder);
}

WebLogger& Logger() {
  // The folder is copied under the lock, which is released before the logger is built.
  static WebLogger logger([] {
    std::lock_guard lock(directoryMutex);
    return configuredDirectory();
  }());
  return logger;
}

}  // namespace Korvel::Logging
