#include "driver/logging/backend/logcat_appender.h"

#include <atomic>
#include <mutex>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace Plix10::LogBackend {

namespace {

void platformSink(int priority, const char* tag, const char* text) {
#ifdef __ANDROID__
  __android_log_write(priority, tag, text);
#else
  (void)priority, (void)tag, (void)text;
#endif
}

std::mutex sinkMutex;
// Off Android the default sink drops every line; formatting one for it is
// wasted work, so it is formatted only for a sink that writes somewhere.
std::atomic<bool> ownSinkSet{false};

bool sinkWritesSomewhere() {
#ifdef __ANDROID__
  return true;
#else
  return ownSinkSet.load(std::memory_order_relaxed);
#endif
}

LogCatSink& currentSink() {
  static LogCatSink* sink = new LogCatSink(platformSink);
  return *sink;
}

}  // namespace

void setLogCatSink(LogCatSink sink) {
  std::lock_guard<std::mutex> guard(sinkMutex);
  ownSinkSet.store(static_cast<bool>(sink), std::memory_order_relaxed);
  currentSink() = sink ? std::move(sink) : LogCatSink(platformSink);
}

void LogCatAppender::_append(const LoggingEvent& event) {
  if (!sinkWritesSomewhere()) return;
  const std::string text = formatEvent(event);
  std::lock_guard<std::mutex> guard(sinkMutex);
  currentSink()(ANDROID_LOG_INFO_PRIORITY, TAG, text.c_str());
}

}  // namespace Plix10::LogBackend
