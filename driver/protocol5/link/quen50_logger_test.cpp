/*
 * Tests the debug log at three depths: from a simulated register through the link to a real file,
 * then the requests and log lines of start and stop, and last the queue alone without a link or
 * worker.
 */
#include "driver/protocol5/link/quen50_logger.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/logging/logger.h"
#include "driver/platform/os_utils.h"
#include "driver/protocol5/link/link_test_support.h"
#include "tests/support/scoped_variable.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

class DeviceDebugLogTest : public LinkTest::LinkFixture {};

TEST_F(DeviceDebugLogTest, RecordsOfChannelF5LandInDeviceDebugLog) {
  const char* root = std::getenv("PLIX_TEST_TMP");
  const std::filesystem::path home = std::filesystem::path(root ? root : "/tmp/plix_p5link") / "debug_log_home";
  // A file left by an earlier run would already contain the expected bytes.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  Plix10::Testing::ScopedVariable driverHome("VKD10_HOME", home.string());
  Plix10::Testing::ScopedVariable logConfig("VKD10_LOG_CONFIG_FILE");
  logConfig.unset();
  // Comes after both variables are changed, so that the logger is set up from them.
  Logger::instance().reconfigure();

  attach();
  link.activate();
  Quen50Logger reader(&link, L"00106700001234");
  // Registered before the stream is requested, so the first record already finds its listener.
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
  // The worker writes at a later moment, so the file is polled. "BOOT" is dumped as 42 4F 4F 54.
  EXPECT_TRUE(LinkTest::eventually([&] { return contents().find("42 4F 4F 54") != std::string::npos; })) << contents();
  link.deactivate(false);
  // The link belongs to the fixture and outlives reader, so it must not keep this pointer.
  link.setSystemCallback(0xF5, nullptr);
  reader.stop();
}

TEST_F(DeviceDebugLogTest, StartAsksForTheStreamStopSendsNothing) {
  attach();
  link.activate();
  LinkTest::LogLines log;
  Quen50Logger reader(&link, L"SN1");
  reader.stop();  // not running: no line
  EXPECT_TRUE(log.find("DeviceDebug", L"Stop logger").empty());
  reader.start();
  ASSERT_EQ(reg.received().size(), 1u);
  EXPECT_EQ(reg.received()[0].destination, 0xF5);
  EXPECT_EQ(LinkTest::hex(reg.received()[0].data), "01");
  EXPECT_TRUE(log.has("DeviceDebug", Logger::Info, L"Start logger for (SN1)"));
  reader.stop();
  EXPECT_TRUE(log.has("DeviceDebug", Logger::Info, L"Stop logger for (SN1)"));
  EXPECT_EQ(reg.received().size(), 1u);

  reader.start();
  // Leaves only the lines of the restart to be counted.
  log.clear();
  reader.onTransportReinit();
  EXPECT_EQ(log.find("DeviceDebug", L"Stop logger for (SN1)").size(), 1u);
  EXPECT_EQ(log.find("DeviceDebug", L"Start logger for (SN1)").size(), 1u);
  // Three requests: one from each of the two start() calls and one from the restart.
  EXPECT_EQ(reg.received().size(), 3u);
  reader.stop();
}

TEST_F(DeviceDebugLogTest, RecordsAreWrittenOneDumpEachInArrivalOrder) {
  LinkTest::LogLines log;
  // A null sender is enough because only start() uses it, and this test never calls start().
  Quen50Logger reader(nullptr, L"SN2");
  reader.onDataReceived({0x01});
  reader.onDataReceived({0x02, 0x03});
  reader.onDataReceived({0x04});
  // Called on the test's own thread, so the dumps are complete when it returns.
  reader.thread_routine();
  const auto dumps = log.find("DeviceDebug", L"(SN2) ");
  ASSERT_EQ(dumps.size(), 3u);
  // Position 3 fixes where the text begins as well as its content, and the index into dumps checks
  // the order.
  EXPECT_EQ(dumps[0].find(L"|(SN2) 01 "), 3u);
  EXPECT_EQ(dumps[1].find(L"|(SN2) 02 03 "), 3u);
  EXPECT_EQ(dumps[2].find(L"|(SN2) 04 "), 3u);
  reader.thread_routine();  // the queue was emptied
  EXPECT_EQ(log.find("DeviceDebug", L"(SN2) ").size(), 3u);
}
}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
