// Lines for the Android system log, all at the information priority under the
// tag "Vkd10". They go through a replaceable sink: the Android build's default
// writes to the system log, elsewhere the default drops them.
#pragma once

#include <functional>

#include "driver/logging/backend/appender.h"

namespace Plix10::LogBackend {

using LogCatSink = std::function<void(int priority, const char* tag, const char* text)>;
// An empty function restores the platform default.
void setLogCatSink(LogCatSink sink);

class LogCatAppender : public Appender {
 public:
  static constexpr const char* TAG = "Vkd10";
  static constexpr int ANDROID_LOG_INFO_PRIORITY = 4;

  explicit LogCatAppender(const std::string& name, bool cloned = false) : Appender(name, cloned) {}

  bool reopen() override { return true; }
  void close() override {}
  std::unique_ptr<Appender> clone(const std::string& logId) const override {
    return std::make_unique<LogCatAppender>(getName() + "#" + logId, true);
  }

 protected:
  void _append(const LoggingEvent& event) override;
};

}  // namespace Plix10::LogBackend
