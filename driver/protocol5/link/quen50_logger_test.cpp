#include "driver/protocol5/link/quen50_logger.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/logging/logger.h"
#include "driver/ports/os_utils.h"
#include "driver/protocol5/link/link_test_support.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

class DeviceDebugLogTest : public LinkTest::LinkFixture {};

TEST_F(DeviceDebugLogTest, RecordsOfChannelF5LandInDeviceDebugLog) {
  const char* root = std::getenv("PLIX_TEST_TMP");
  const std::filesystem::path home = std::filesystem::path(root ? root : "/tmp/plix_p5link") / "debug_log_home";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  setenv("VKD10_HOME", home.c_str(), 1);
  unsetenv("VKD10_LOG_CONFIG_FILE");
  Logger::instance().reconfigure();

  attach();
  link.activate();
  Quen50Logger reader(&link, L"00106700001234");
  link.setSystemCallback(0xF5, &reader);
  reader.start();
  ASSERT_TRUE(LinkTest::eventually([&] { return reg.debugLogRequested(); }));
  reg.sendUnsolicited(0xF5, {'B', 'O', 'O', 'T'});
  const std::string file = Utils::OSUtils::logDirectory() + "/device_debug.log";
  auto contents = [&] {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_TRUE(LinkTest::eventually([&] { return contents().find("42 4F 4F 54") != std::string::npos; }))
      << contents();
  link.deactivate(false);
  link.setSystemCallback(0xF5, nullptr);
  reader.stop();
  unsetenv("VKD10_HOME");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
