#include "trevo/pkg/log/logger.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "trevo/pkg/log/daily_log.h"

namespace Trevo::Log {
namespace {

class StandardErrorSink : public Sink {
 public:
  void write(Level level, std::string_view message) override {
    std::fprintf(stderr, "%s %.*s\n", levelName(level), static_cast<int>(message.size()), message.data());
  }
};

std::atomic<int> minimumLevel{static_cast<int>(Level::Info)};

// Both live until the process is gone: a request thread the server could not
// finish at stop may still log while the exit destroys statics.
std::mutex& sinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<Sink>& sinkSlot() {
  static auto* sink = new std::shared_ptr<Sink>(std::make_shared<StandardErrorSink>());
  return *sink;
}

}  // namespace

const char* levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
    case Level::Fatal:
      return "FATAL";
  }
  return "INFO";
}

bool enabled(Level level) { return static_cast<int>(level) >= minimumLevel.load(std::memory_order_relaxed); }

void setMinimumLevel(Level level) { minimumLevel.store(static_cast<int>(level)); }

std::shared_ptr<Sink> currentSink() {
  std::lock_guard lock(sinkMutex());
  return sinkSlot();
}

void write(Level level, std::string_view message) {
  if (!enabled(level)) return;
  // A failure inside logging never reaches the caller.
  try {
    const std::shared_ptr<Sink> sink = currentSink();
    sink->write(level, message);
    // The reason a program ends reaches its standard error too, for
    // whoever started it and does not read the log file.
    if (level == Level::Fatal && !dynamic_cast<StandardErrorSink*>(sink.get()))
      std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  } catch (...) {
  }
}

void setSink(std::shared_ptr<Sink> sink) {
  std::shared_ptr<Sink> previous;
  {
    std::lock_guard lock(sinkMutex());
    previous = std::exchange(sinkSlot(), sink ? std::move(sink) : std::make_shared<StandardErrorSink>());
  }
  if (previous) previous->close();
}

void setLogFile(const std::string& folder, const std::string& fileName) {
  setSink(std::make_shared<DailyLog>(folder, fileName));
}

void closeLogger() { setSink(nullptr); }

}  // namespace Trevo::Log
