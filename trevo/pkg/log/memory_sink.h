// Keeps the lines in memory, for tests that check what a service logged
// (and what it never logs, such as passwords and tokens).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "trevo/pkg/log/logger.h"

namespace Trevo::Log {

class MemorySink : public Sink {
 public:
  void write(Level level, std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(levelName(level)) + " " + std::string(message));
    added_.notify_all();
  }
  // Waits (up to a generous bound) for a line holding part: lines written
  // by another thread, such as a server's after its answer went out.
  bool waitFor(std::string_view part, std::chrono::seconds bound = std::chrono::seconds(30)) const {
    return waitForFrom(0, part, bound);
  }
  // The same among the lines written after the first from ones.
  bool waitForFrom(size_t from, std::string_view part, std::chrono::seconds bound = std::chrono::seconds(30)) const {
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, bound, [&] {
      for (size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].find(part) != std::string::npos) return true;
      return false;
    });
  }
  size_t count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string all() const {
    std::string text;
    for (const auto& line : lines()) text += line + "\n";
    return text;
  }
  bool contains(std::string_view part) const { return all().find(part) != std::string::npos; }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::vector<std::string> lines_;
};

// Installs a memory sink for the life of a test and puts standard error back.
class CapturedLog {
 public:
  CapturedLog() : sink_(std::make_shared<MemorySink>()) { setSink(sink_); }
  ~CapturedLog() { setSink(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  MemorySink& operator*() const { return *sink_; }
  MemorySink* operator->() const { return sink_.get(); }

 private:
  std::shared_ptr<MemorySink> sink_;
};

}  // namespace Trevo::Log
