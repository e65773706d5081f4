#include "driver/logging/system_info_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/logging/logger.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/platform/system_info.h"

namespace Plix10::Utils {
namespace {

using Testing::FakeHostPlatform;

// Collects every log line while alive.
class LineCapture {
 public:
  LineCapture() {
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      std::lock_guard<std::mutex> guard(mutex_);
      lines_.push_back(line);
    });
  }
  ~LineCapture() { Logger::instance().setLineObserver({}); }
  std::vector<Logger::Line> lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Logger::Line> lines_;
};

class SystemInfoLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = std::make_shared<FakeHostPlatform>();
    setHostPlatform(fake);
  }
  void TearDown() override { setHostPlatform(nullptr); }
  std::shared_ptr<FakeHostPlatform> fake;
};

TEST_F(SystemInfoLog, TheFiveLineBlock) {
  fake->properties = {{"ro.product.board", "msm8953"},      {"ro.product.cpu.abi", "arm64-v8a"},
                      {"ro.product.manufacturer", "Quen"}, {"ro.product.model", "T2"},
                      {"ro.product.device", "t2mini"},     {"ro.build.version.release", "9"},
                      {"ro.build.version.sdk", "28"}};
  LineCapture log;
  OSUtils::logSystemInfo("FiscalPrinter");
  const auto build = OSUtils::getBuildInfo();
  const std::wstring arch(build.arch.begin(), build.arch.end());
  const std::wstring compiler(build.compiler.begin(), build.compiler.end());
  const std::vector<std::wstring> want = {
      L"Информация о системе", L"Версия ОС: 9 / sdk 28", L"Устройство: Quen / T2 (t2mini)",
      L"Центральный процессор: msm8953 / arm64-v8a",
      L"Сборка библиотеки: " + arch + L"; собрана с помощью " + compiler};
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i].message, want[i]);
    EXPECT_EQ(lines[i].category, "FiscalPrinter");
    EXPECT_EQ(lines[i].level, Logger::Info);
  }

  fake->properties.clear();  // nothing readable: the separators stay
  LineCapture empty;
  OSUtils::logSystemInfo("X");
  const auto emptyLines = empty.lines();
  ASSERT_EQ(emptyLines.size(), 5u);
  EXPECT_EQ(emptyLines[1].message, L"Версия ОС:  / sdk ");
  EXPECT_EQ(emptyLines[2].message, L"Устройство:  / ");
}

}  // namespace
}  // namespace Plix10::Utils
