// The console appender: lines go to a standard stream.
#pragma once

#include <ostream>

#include "driver/logging/backend/appender.h"

namespace Plix10::LogBackend {

// The stream is borrowed, never deleted: it must be non-null and outlive the appender and its
// clones, which all write to the same one.
class OstreamAppender : public Appender {
 public:
  OstreamAppender(const std::string& name, std::ostream* stream, bool cloned = false)
      : Appender(name, cloned), stream_(stream) {}

  std::unique_ptr<Appender> clone(const std::string& logId) const override {
    return std::make_unique<OstreamAppender>(getName() + "#" + logId, stream_, true);
  }

 protected:
  void _append(const LoggingEvent& event) override {
    *stream_ << formatEvent(event);
    // Flushed per line, so output shows at once.
    stream_->flush();
  }

 private:
  std::ostream* stream_;
};

}  // namespace Plix10::LogBackend
