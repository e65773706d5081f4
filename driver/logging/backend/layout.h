// A layout turns one event into the text of one log line.
#pragma once

#include <memory>
#include <string>

#include "driver/logging/backend/logging_event.h"

namespace Plix10::LogBackend {

class Layout {
 public:
  virtual ~Layout() = default;
  virtual std::string format(const LoggingEvent& event) = 0;
  virtual std::unique_ptr<Layout> clone() const = 0;
};

// The layout an appender has before the configuration gives it one:
// "<seconds> <priority> <category> <ndc>: <message>" and a line feed.
class BasicLayout : public Layout {
 public:
  std::string format(const LoggingEvent& event) override;
  std::unique_ptr<Layout> clone() const override { return std::make_unique<BasicLayout>(); }
};

}  // namespace Plix10::LogBackend
