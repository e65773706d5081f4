// A link attached to the simulated register, with short waits.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/sim_port.h"

namespace Plix10::FiscalPrinter::Quen::LinkTest {

using Utils::TestBytes::hex;

// Polls the condition on the calling thread until it holds or the time runs out, yielding between
// tries. The condition should take its own locks if it reads data from other threads.
inline bool eventually(const std::function<bool()>& condition, int ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  // One last check, so that a change made just before the deadline still counts, and the condition
  // runs at least once even with a wait of zero.
  return condition();
}

// Every log line written while alive.
class LogLines {
 public:
  // The observer holds a pointer to this object, which is why copying is deleted and the
  // destructor removes the observer. The mutex lets lines arrive from link threads while a test
  // reads.
  LogLines() {
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      std::lock_guard<std::mutex> guard(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogLines() { Logger::instance().setLineObserver({}); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // The lines of a category that begin with `prefix`, as "level|message".
  std::vector<std::wstring> find(const std::string& category, const std::wstring& prefix) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::wstring> found;
    for (const auto& line : lines_) {
      if (line.category != category || line.message.compare(0, prefix.size(), prefix) != 0) continue;
      found.push_back(std::to_wstring(static_cast<int>(line.level)) + L"|" + line.message);
    }
    return found;
  }
  // Unlike find, this wants the exact level and the whole message, not a prefix.
  bool has(const std::string& category, Logger::Level level, const std::wstring& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& line : lines_) {
      if (line.category == category && line.level == level && line.message == message) return true;
    }
    return false;
  }
  // Every line of every category, as "category|level|message".
  std::vector<std::wstring> all() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::wstring> found;
    for (const auto& line : lines_) {
      // Widens the category byte by byte, which is right only for ASCII names.
      found.push_back(std::wstring(line.category.begin(), line.category.end()) + L"|" +
                      std::to_wstring(static_cast<int>(line.level)) + L"|" + line.message);
    }
    return found;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Logger::Line> lines_;
};

// Members are destroyed in reverse order, so the link goes before the register its port was built
// over.
class LinkFixture : public ::testing::Test {
 protected:
  // The link receives the port through release, and simPort stays as a non-owning pointer for the
  // test. Timings are shortened before the port is set, and the port is opened last; activating
  // the link is left to the test.
  void attach(bool integrity = true) {
    auto port = std::make_unique<P5Sim::SimPort>(reg, integrity);
    simPort = port.get();
    link.setTimings(Quen50Timings::scaled(50));
    link.setPort(port.release());
    simPort->open();
  }
  void TearDown() override { link.deactivate(false); }

  P5Sim::Register reg;
  P5Sim::SimPort* simPort = nullptr;
  Quen50LowTransport link;
};

}  // namespace Plix10::FiscalPrinter::Quen::LinkTest
