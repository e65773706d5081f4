// The logging object of the endpoint agent and, in its reduced variant, of
// its update service: JSON lines with a level, a time and a message, to a
// rotated log file or to standard error. One Logger is made at start-up and
// shared by every component; the configuration may change its level, file
// and limits while the program runs.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "nox/noxa/logger/context_logger.h"
#include "nox/noxa/logger/rotating_file_writer.h"
#include "nox/noxa/logger/structured_logger.h"

namespace Nox::Logging {

// The level number the configuration uses: 0 debug, 1 info, 2 warn, 3 error.
using LogLevel = int8_t;

// The update service carries a reduced copy of the logger: it knows only the
// levels info and warn, always keeps 10 backups, and has no SetFile or Close.
enum class Variant { Agent, UpdateService };

class Logger;
using Option = std::function<void(Logger&)>;

class Logger {
 public:
  // Level info, no file; the options in order; then the output is built.
  explicit Logger(const std::vector<Option>& options = {});
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  Entry Debug() const { return quickEntry(Severity::Debug); }
  Entry Info() const { return quickEntry(Severity::Info); }
  Entry Warn() const { return quickEntry(Severity::Warn); }
  Entry Error() const { return quickEntry(Severity::Error); }
  // Writes, closes the file and ends the process with status 1.
  Entry Fatal() const { return current().fatal(); }
  // Writes, then throws a fault with the message.
  Entry Panic() const { return current().panic(); }
  Entry Log() const { return current().log(); }
  Entry WithLevel(Severity severity) const { return current().entry(severity); }

  // A debug entry whose message is the text.
  void Print(std::string_view text) const;
  void Printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // A debug entry "FATAL: <text>\n" (written only at debug level), then
  // the end of the process with status 1 in every case.
  [[noreturn]] void Fatalf(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // Copies of the structured logger with one property changed.
  StructuredLogger Output(std::shared_ptr<Writer> writer) const { return current().output(std::move(writer)); }
  ContextBuilder With() const { return current().with(); }
  StructuredLogger Level(Severity minimum) const { return current().level(minimum); }
  StructuredLogger Sample(std::shared_ptr<Sampler> sampler) const { return current().sample(std::move(sampler)); }
  StructuredLogger Hook(std::shared_ptr<Nox::Logging::Hook> hook) const { return current().hook(std::move(hook)); }
  // A new Logger over the structured logger the context carries (a
  // disabled one when it carries none). It borrows that logger's writer:
  // its Close and its end never close it, as the writer's owner does.
  Logger Ctx(const Plix10::Services::Context& context) const;

  void SetLevel(LogLevel level);
  LogLevel GetLevel() const;
  void SetSize(int megabytes);
  void SetMaxBackups(int count);
  void SetMaxAge(int days);
  int GetSize() const { return maxSize_; }
  int GetMaxBackups() const { return maxBackups_; }
  int GetMaxAge() const { return maxAge_; }
  void SetFile(const std::string& path);
  Plix10::Services::Error Close();

  // The structured logger in use now.
  StructuredLogger current() const;
  // The rotating writer in use, if a file is set (for tests and the bench).
  std::shared_ptr<RotatingFileWriter> fileWriter() const;

  // Options for the constructor.
  friend Option withVariant(Variant variant);
  friend Option withFile(std::string path);
  friend Option withLogLevel(LogLevel level);
  friend Option withDisablePrint();
  friend Option withLimits(int maxSizeMegabytes, int maxBackups, int maxAgeDays);
  friend Option withStandardError(std::shared_ptr<Writer> writer);
  friend Option withTimeSource(std::shared_ptr<Plix10::Services::TimeSource> time);

 private:
  Logger(StructuredLogger borrowed, bool);
  // An entry below the minimum level costs one atomic read: no lock, no copy.
  Entry quickEntry(Severity severity) const {
    if (static_cast<int8_t>(severity) < minimum_.load(std::memory_order_relaxed)) return StructuredLogger::disabled();
    return current().entry(severity);
  }
  void reconfigureOutput();
  LogLevel mapLevel(int level) const;

  Variant variant_ = Variant::Agent;
  std::string logFile_;
  bool disablePrint_ = false;
  LogLevel logLevel_ = 1;
  int maxBackups_ = 0;
  int maxSize_ = 0;
  int maxAge_ = 0;
  std::shared_ptr<Writer> standardError_ = standardErrorWriter();
  std::shared_ptr<Plix10::Services::TimeSource> time_ = Plix10::Services::systemTime();

  mutable std::mutex mutex_;
  std::atomic<int8_t> minimum_{1};
  std::shared_ptr<const StructuredLogger> logger_;
  std::shared_ptr<Writer> output_;
};

Option withVariant(Variant variant);
Option withFile(std::string path);
// The update service's option SetLevel: info and warn known, else debug.
Option withLogLevel(LogLevel level);
Option withDisablePrint();
Option withLimits(int maxSizeMegabytes, int maxBackups, int maxAgeDays);
// Stands in for standard error (tests capture the lines).
Option withStandardError(std::shared_ptr<Writer> writer);
// The clock of the time stamps and of rotation (tests).
Option withTimeSource(std::shared_ptr<Plix10::Services::TimeSource> time);

}  // namespace Nox::Logging
