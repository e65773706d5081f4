// A driver handle for the remote devices' tests, with the log lines its
// calls write: derived fixtures bind the detectors with their fake peer's
// port and shortened waits before SetUp makes the handle.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/remote/remote_detectors.h"

namespace Plix10::FiscalPrinter::Remote::Testing {

class RemoteHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      std::lock_guard lock(linesMutex_);
      lines_.push_back(line.message);
    });
    ASSERT_EQ(libplix_create(&handle), 0);
  }
  void TearDown() override {
    libplix_destroy(&handle);
    Logger::instance().setLineObserver(nullptr);
    registerRemoteDetectors();
  }

  void setting(const wchar_t* key, const std::wstring& value) {
    libplix_set_single_setting(handle, key, value.c_str());
    ASSERT_EQ(libplix_apply_single_settings(handle), 0);
  }
  // The driver's error code of a call (its return value is only 0 or -1).
  int code(int result) { return result == 0 ? 0 : libplix_error_code(handle); }
  std::wstring description() {
    wchar_t buffer[512] = {};
    libplix_error_description(handle, buffer, 512);
    return buffer;
  }
  bool logged(const std::wstring& part) {
    std::lock_guard lock(linesMutex_);
    for (const std::wstring& line : lines_)
      if (line.find(part) != std::wstring::npos) return true;
    return false;
  }
  void openOk() {
    const std::wstring text = libplix_open(handle) == 0 ? std::wstring() : description();
    ASSERT_TRUE(text.empty()) << std::string(text.begin(), text.end());
  }

  libplix_handle handle = nullptr;

 private:
  std::mutex linesMutex_;
  std::vector<std::wstring> lines_;
};

}  // namespace Plix10::FiscalPrinter::Remote::Testing
