// The agent's log lines of one fuzz input, kept in memory so that a target
// can wait for a line or check that a secret never reached the log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nox/noxa/logger/logger.h"

namespace Plix10::Fuzz {

class AgentLogLines : public Nox::Logging::Writer {
 public:
  static constexpr std::chrono::seconds kGenerous{60};

  Plix10::Services::Error write(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    changed_.notify_all();
    return {};
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t count(const std::string& text) {
    std::lock_guard lock(mutex_);
    return countLocked(text);
  }
  // False when fewer lines hold the text at the deadline.
  bool waitForCount(const std::string& text, size_t atLeast) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return countLocked(text) >= atLeast; });
  }
  bool waitFor(const std::string& text) { return waitForCount(text, 1); }

 private:
  size_t countLocked(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace Plix10::Fuzz
