/*
 * Turns a set of plain settings into a writer and a structured logger, and swaps both in whenever
 * a setting changes. Setters edit the fields and then call reconfigureOutput; logging calls take a
 * copy of the current structured logger and write through that, so an entry already begun keeps
 * the logger it started with. mutex_ guards logger_ and output_ only, not the settings.
 */
#include "nox/noxa/logger/logger.h"

#include <cstdarg>
#include <cstdio>

namespace Nox::Logging {
namespace {

constexpr int kDefaultSizeMegabytes = 50;
constexpr int kDefaultBackups = 10;
constexpr int kDefaultAgeDays = 30;

// Formats twice: the first pass only measures. A va_list is used up by a pass, hence the copy.
// Empty or failed formatting gives an empty string.
std::string formatText(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

// Relies on levels 0 to 3 having the same numbers as Severity Debug to Error.
Severity severityOf(LogLevel level) { return static_cast<Severity>(level); }

}  // namespace

// Options run in the order given, and withLogLevel and withLimits read variant_ as they run, so
// withVariant has to come before them.
Logger::Logger(const std::vector<Option>& options) {
  for (const auto& option : options) option(*this);
  reconfigureOutput();
}

// The unnamed bool only selects this overload. logger_ is declared after logLevel_ and minimum_,
// so borrowed is moved from only once both have read it.
Logger::Logger(StructuredLogger borrowed, bool)
    : logLevel_(mapLevel(static_cast<int>(borrowed.minimum()))),
      minimum_(static_cast<int8_t>(borrowed.minimum())),
      logger_(std::make_shared<const StructuredLogger>(std::move(borrowed))) {
  // output_ stays empty: the writer belongs to the logger it came from.
}

// Logger can be neither copied nor moved; this works because the returned temporary is built
// directly in the caller's object.
Logger Logger::Ctx(const Plix10::Services::Context& context) const { return Logger(loggerFromContext(context), true); }

Logger::~Logger() {
  std::lock_guard lock(mutex_);
  if (output_ && output_ != standardError_ && output_->closable()) (void)output_->close();
}

// An unknown level becomes 0 (debug) instead of the nearest known one: 3 stays 3 for the agent but
// gives 0 for the update service.
LogLevel Logger::mapLevel(int level) const {
  if (variant_ == Variant::UpdateService) return level == 1 || level == 2 ? static_cast<LogLevel>(level) : 0;
  return level >= 1 && level <= 3 ? static_cast<LogLevel>(level) : 0;
}

// A log file wins over disabled printing, which wins over standard error.
void Logger::reconfigureOutput() {
  std::shared_ptr<Writer> output;
  if (!logFile_.empty()) {
    RotationLimits limits;
    // Widened before multiplying: 2048 megabytes is 2^31 bytes, one more than a 32-bit int holds.
    limits.maxSizeBytes = static_cast<int64_t>(maxSize_ > 0 ? maxSize_ : kDefaultSizeMegabytes) * 1024 * 1024;
    limits.maxBackups =
        variant_ == Variant::UpdateService ? kDefaultBackups : (maxBackups_ > 0 ? maxBackups_ : kDefaultBackups);
    limits.maxAgeDays = maxAge_ > 0 ? maxAge_ : kDefaultAgeDays;
    limits.compress = true;
    output = std::make_shared<RotatingFileWriter>(logFile_, limits, time_);
  } else if (disablePrint_) {
    output = discardWriter();
  } else {
    output = standardError_;
  }
  // The hook captures its own pointer to the clock, not this, so copies of the structured logger
  // may outlive the Logger.
  auto time = time_;
  auto logger = std::make_shared<const StructuredLogger>(
      StructuredLogger(output, severityOf(logLevel_)).hook(timestampHook([time] { return time->now(); })));
  // Keeps the old writer alive past the lock, so that closing it does not hold up threads that are
  // logging.
  std::shared_ptr<Writer> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::move(output_);
    logger_ = std::move(logger);
    output_ = std::move(output);
    minimum_.store(logLevel_, std::memory_order_relaxed);
  }
  // Standard error is never closed; a replaced file writer is.
  if (replaced && replaced != standardError_ && std::dynamic_pointer_cast<RotatingFileWriter>(replaced))
    (void)replaced->close();
}

// Returns a copy so that the caller can write without holding the lock.
StructuredLogger Logger::current() const {
  std::lock_guard lock(mutex_);
  return *logger_;
}

std::shared_ptr<RotatingFileWriter> Logger::fileWriter() const {
  std::lock_guard lock(mutex_);
  return std::dynamic_pointer_cast<RotatingFileWriter>(output_);
}

void Logger::Print(std::string_view text) const { Debug().msg(text); }

void Logger::Printf(const char* format, ...) const {
  // One copy serves both the level check and the write, so a level change in between cannot split
  // them. Checking first saves formatting text that would be dropped.
  const StructuredLogger logger = current();
  if (!logger.enabled(Severity::Debug)) return;
  va_list arguments;
  va_start(arguments, format);
  const std::string text = formatText(format, arguments);
  va_end(arguments);
  logger.debug().msg(text);
}

void Logger::Fatalf(const char* format, ...) const {
  const StructuredLogger logger = current();
  va_list arguments;
  va_start(arguments, format);
  const std::string text = formatText(format, arguments);
  va_end(arguments);
  if (logger.enabled(Severity::Debug)) logger.debug().msg("FATAL: " + text + "\n");
  const bool toStandardError = logger.writer() && logger.writer() == standardError_;
  // _Exit runs no destructors, so ~Logger will not close the file; it has to happen here.
  if (logger.writer() && !toStandardError && logger.writer()->closable()) (void)logger.writer()->close();
  // The reason also reaches standard error unless the log is already there.
  if (!toStandardError || !logger.enabled(Severity::Debug)) std::fprintf(stderr, "%s\n", text.c_str());
  std::_Exit(1);
}

void Logger::SetLevel(LogLevel level) {
  logLevel_ = mapLevel(level);
  reconfigureOutput();
}

LogLevel Logger::GetLevel() const { return mapLevel(logLevel_); }

// A size of zero or less keeps the old value, yet the output is still rebuilt with a new writer.
void Logger::SetSize(int megabytes) {
  if (megabytes > 0) maxSize_ = megabytes;
  reconfigureOutput();
}

void Logger::SetMaxBackups(int count) {
  // The update service always keeps 10 backups.
  if (count > 0 && variant_ == Variant::Agent) maxBackups_ = count;
  reconfigureOutput();
}

void Logger::SetMaxAge(int days) {
  if (days > 0) maxAge_ = days;
  reconfigureOutput();
}

// The closed writer stays in output_ until the rebuild replaces it and closes it again, so a file
// writer must bear a second close.
void Logger::SetFile(const std::string& path) {
  (void)Close();
  logFile_ = path;
  reconfigureOutput();
}

// The pointer is copied under the lock and closed outside it. output_ stays set; for a borrowed
// logger it is empty and the result is no error.
Plix10::Services::Error Logger::Close() {
  std::shared_ptr<Writer> output;
  {
    std::lock_guard lock(mutex_);
    output = output_;
  }
  if (output && output != standardError_ && output->closable()) return output->close();
  return {};
}

Option withVariant(Variant variant) {
  return [variant](Logger& logger) { logger.variant_ = variant; };
}

Option withFile(std::string path) {
  return [path = std::move(path)](Logger& logger) { logger.logFile_ = path; };
}

Option withLogLevel(LogLevel level) {
  return [level](Logger& logger) { logger.logLevel_ = logger.mapLevel(level); };
}

Option withDisablePrint() {
  return [](Logger& logger) { logger.disablePrint_ = true; };
}

// Unlike the setters, takes zero and negative values as they are; the rebuild then uses the
// defaults. (5, 0, 0) gives 5 megabytes, 10 backups and 30 days.
Option withLimits(int maxSizeMegabytes, int maxBackups, int maxAgeDays) {
  return [=](Logger& logger) {
    logger.maxSize_ = maxSizeMegabytes;
    if (logger.variant_ == Variant::Agent) logger.maxBackups_ = maxBackups;
    logger.maxAge_ = maxAgeDays;
  };
}

Option withStandardError(std::shared_ptr<Writer> writer) {
  return [writer = std::move(writer)](Logger& logger) { logger.standardError_ = writer; };
}

Option withTimeSource(std::shared_ptr<Plix10::Services::TimeSource> time) {
  return [time = std::move(time)](Logger& logger) { logger.time_ = time; };
}

}  // namespace Nox::Logging
