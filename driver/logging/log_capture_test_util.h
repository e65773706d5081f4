// The log lines that tests look for: every line the logger is handed while
// a capture is alive, whatever the configured appenders write.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/logging/logger.h"

namespace Plix10::LogTest {

// Collects every log line while alive.
class LogCapture {
 public:
  LogCapture() {
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      std::lock_guard<std::mutex> guard(*mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    });
  }
  ~LogCapture() { Logger::instance().setLineObserver({}); }

  bool contains(const std::wstring& text, const std::string& category = {}) const {
    std::lock_guard<std::mutex> guard(*mutex_);
    return find(text, category);
  }
  // Waits (generous deadline) until a line containing the text appears.
  bool waitFor(const std::wstring& text, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(*mutex_);
    return changed_.wait_for(lock, deadline, [&] { return find(text, {}); });
  }
  std::vector<Logger::Line> lines() const {
    std::lock_guard<std::mutex> guard(*mutex_);
    return lines_;
  }
  // Lines whose message contains `part`.
  std::vector<Logger::Line> matching(const std::wstring& part) const {
    std::lock_guard<std::mutex> guard(*mutex_);
    std::vector<Logger::Line> found;
    for (const auto& line : lines_) {
      if (line.message.find(part) != std::wstring::npos) found.push_back(line);
    }
    return found;
  }
  int count(const std::wstring& text) const {
    std::lock_guard<std::mutex> guard(*mutex_);
    int n = 0;
    for (const auto& line : lines_) n += line.message.find(text) != std::wstring::npos;
    return n;
  }

 private:
  bool find(const std::wstring& text, const std::string& category) const {
    for (const auto& line : lines_) {
      if (line.message.find(text) != std::wstring::npos && (category.empty() || line.category == category)) return true;
    }
    return false;
  }
  // On the heap: the race checker learns when heap memory is freed but not
  // when a stack frame ends, and would take the mutex of an object that a
  // later test keeps at this stack address for this one, seeing a lock order
  // that no program ever had.
  const std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  std::condition_variable changed_;
  std::vector<Logger::Line> lines_;
};

}  // namespace Plix10::LogTest
