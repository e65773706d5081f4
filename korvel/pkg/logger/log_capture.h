// Keeps the messages that the process-wide logger writes while it lives,
// without their time prefix, for tests that check log lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "korvel/pkg/logger/web_logger.h"

namespace Korvel::Logging {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;

 private:
  std::shared_ptr<spdlog::sinks::sink> sink_;
};

}  // namespace Korvel::Logging
