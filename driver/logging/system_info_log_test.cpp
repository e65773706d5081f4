/*
 * Checks the system-information block against a fake host platform, so the device values do not
 * depend on the machine that runs the test. The test fills the fake's property map, and a
 * LogCapture collects what logSystemInfo writes. The block is checked once with values present and
 * once with the map empty.
 */
#include "driver/logging/system_info_log.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/logging/logger.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/platform/system_info.h"

namespace Plix10::Utils {
namespace {

using Testing::FakeHostPlatform;

class SystemInfoLog : public ::testing::Test {
 protected:
  Testing::FakeHostPlatformScope host;
  const std::shared_ptr<FakeHostPlatform> fake = host.fake;
};

TEST_F(SystemInfoLog, TheFiveLineBlock) {
  fake->properties = {{"ro.product.board", "msm8953"},     {"ro.product.cpu.abi", "arm64-v8a"},
                      {"ro.product.manufacturer", "Quen"}, {"ro.product.model", "T2"},
                      {"ro.product.device", "t2mini"},     {"ro.build.version.release", "9"},
                      {"ro.build.version.sdk", "28"}};
  LogTest::LogCapture log;
  OSUtils::logSystemInfo("FiscalPrinter");
  // The architecture and compiler differ between builds, so the expected last line is put together
  // from getBuildInfo instead of fixed text.
  const auto build = OSUtils::getBuildInfo();
  const std::wstring arch(build.arch.begin(), build.arch.end());
  const std::wstring compiler(build.compiler.begin(), build.compiler.end());
  const std::vector<std::wstring> want = {L"Информация о системе", L"Версия ОС: 9 / sdk 28",
                                          L"Устройство: Quen / T2 (t2mini)",
                                          L"Центральный процессор: msm8953 / arm64-v8a",
                                          L"Сборка библиотеки: " + arch + L"; собрана с помощью " + compiler};
  const auto lines = log.lines();
  // An assertion, not an expectation: the loop indexes lines by the size of want, and a shorter
  // capture would be read past its end.
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i].message, want[i]);
    EXPECT_EQ(lines[i].category, "FiscalPrinter");
    EXPECT_EQ(lines[i].level, Logger::Info);
  }

  fake->properties.clear();  // nothing readable: the separators stay
  LogTest::LogCapture empty;
  OSUtils::logSystemInfo("X");
  const auto emptyLines = empty.lines();
  ASSERT_EQ(emptyLines.size(), 5u);
  EXPECT_EQ(emptyLines[1].message, L"Версия ОС:  / sdk ");
  // With no device name the parentheses go too; only the slash between maker and model stays.
  EXPECT_EQ(emptyLines[2].message, L"Устройство:  / ");
}

}  // namespace
}  // namespace Plix10::Utils
