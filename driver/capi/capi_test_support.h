// Test support for the C interface: a handle on the scriptable test device
// and a record of the log lines the calls write.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/logging/logger.h"

namespace Plix10::CApi::Testing {

class CApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the lines of the calls under test: the log poll and other
    // background threads write lines of their own.
    const std::thread::id testThread = std::this_thread::get_id();
    Logger::instance().setLineObserver([this, testThread](const Logger::Line& line) {
      if (std::this_thread::get_id() != testThread) return;
      std::lock_guard lock(linesMutex_);
      lines_.push_back(line);
    });
    ASSERT_EQ(libplix_create(&handle), 0);
    clearLines();
  }
  void TearDown() override {
    libplix_destroy(&handle);
    Logger::instance().setLineObserver(nullptr);
  }

  FiscalPrinter::FiscalPrinterHandle* live() { return static_cast<FiscalPrinter::FiscalPrinterHandle*>(handle); }

  void clearLines() {
    std::lock_guard lock(linesMutex_);
    lines_.clear();
  }
  // The messages of one level, in order.
  std::vector<std::wstring> messages(Logger::Level level) {
    std::lock_guard lock(linesMutex_);
    std::vector<std::wstring> found;
    for (const Logger::Line& line : lines_)
      if (line.level == level) found.push_back(line.message);
    return found;
  }
  std::vector<std::wstring> allMessages() {
    std::lock_guard lock(linesMutex_);
    std::vector<std::wstring> found;
    for (const Logger::Line& line : lines_) found.push_back(line.message);
    return found;
  }
  bool logged(const std::wstring& part) {
    for (const std::wstring& message : allMessages())
      if (message.find(part) != std::wstring::npos) return true;
    return false;
  }

  std::wstring description() {
    wchar_t buffer[512] = {};
    libplix_error_description(handle, buffer, 512);
    return buffer;
  }

  FiscalPrinter::Testing::TestDetectorScope device;
  libplix_handle handle = nullptr;

 private:
  std::mutex linesMutex_;
  std::vector<Logger::Line> lines_;
};

}  // namespace Plix10::CApi::Testing
