/*
 * Hooks an in-memory ring into the process-wide logger for the object's lifetime and hands its
 * lines back without line ends.
 */
#include "korvel/pkg/logger/log_capture.h"

#include <algorithm>

#include <spdlog/sinks/ringbuffer_sink.h>

namespace Korvel::Logging {

namespace {
constexpr size_t keptLines = 10000;
}

LogCapture::LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(keptLines)) {
  // Set on this sink alone, so the message arrives bare while other sinks keep the time prefix.
  sink_->set_pattern("%v");
  Logger().addSink(sink_);
}

LogCapture::~LogCapture() { Logger().removeSink(sink_); }

std::vector<std::string> LogCapture::lines() const {
  auto formatted = std::static_pointer_cast<spdlog::sinks::ringbuffer_sink_mt>(sink_)->last_formatted();
  for (auto& line : formatted)
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return formatted;
}

bool LogCapture::contains(const std::string& line) const {
  const auto all = lines();
  // Matches a whole line, not a part.
  return std::find(all.begin(), all.end(), line) != all.end();
}

}  // namespace Korvel::Logging
