// The monitoring report of handles opened through the C interface, posted
// to the local statistics service that a scratch global settings file names.
// The register is the frame's test device, which knows its serial number at
// open (the protocol-5 device learns it once start-up reads the register's
// identity at open).
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "driver/background/background_services.h"
#include "driver/background/monitoring_report.h"
#include "driver/background/monitoring_test_support_test_util.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/utils/encodings.h"

namespace Plix10::Monitoring {
namespace {

using namespace std::chrono_literals;

class MonitoringOpenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Background::bindBackgroundServices(); }
  void SetUp() override {
    setenv("VKD10_AO_CONFIG", "2", 1);  // the link stays off: these tests are about the report
    unsetenv("VKD10_STAT_DEBUG");
    device.script.serialNumber = L"00106700000042";
    ASSERT_EQ(libplix_create(&handle), 0);
  }
  void TearDown() override {
    libplix_close(handle);
    libplix_destroy(&handle);
    unsetenv("VKD10_STAT_DEBUG");
    MonitoringDeviceData data;  // the process-wide cache would keep the register
    data.serialNumber = "00106700000042";
    data.platform = 2;
    reset(data);
  }
  void openRegister() { ASSERT_EQ(libplix_open(handle), 0); }
  size_t posts() { return service.https.posted().size() + service.http.posted().size(); }

  FiscalPrinter::Testing::TestDetectorScope device;
  Testing::FakeStatisticsService service;
  libplix_handle handle = nullptr;
};

TEST_F(MonitoringOpenTest, OneReportPerRegisterInEightHoursUnlessDebugging) {
  openRegister();
  ASSERT_TRUE(service.https.waitForPosts(1));
  libplix_close(handle);
  const Json::Value report = service.openReport(service.https.posted()[0].body);
  EXPECT_EQ(report["kkt"]["sn"].asString(), "00106700000042");
  EXPECT_EQ(report["kkt"]["channel"].asString(), "tcp");
  EXPECT_EQ(report["kkt"]["model"].asInt(), 67);
  EXPECT_EQ(report["kkt"]["platform"].asString(), "quen-5.0");
  EXPECT_EQ(report["driver"]["settings_model"].asInt(), 500);
  EXPECT_EQ(service.https.posted()[0].path, "/static");

  openRegister();  // a second open in the process: nothing
  libplix_close(handle);
  EXPECT_EQ(posts(), 1u);

  setenv("VKD10_STAT_DEBUG", "1", 1);
  openRegister();
  ASSERT_TRUE(service.https.waitForPosts(2));
  libplix_close(handle);
  EXPECT_TRUE(service.http.posted().empty());
}

TEST_F(MonitoringOpenTest, BitOneSwitchesTheCollectorOff) {
  for (const char* config : {"1", "3"}) {
    setenv("VKD10_AO_CONFIG", config, 1);
    setenv("VKD10_STAT_DEBUG", "1", 1);
    openRegister();
    libplix_close(handle);  // a collector would have posted before the close returned
  }
  EXPECT_EQ(posts(), 0u);
}

TEST_F(MonitoringOpenTest, CloseDuringADelayedPostCancelsItAndTheNextOpenReports) {
  service.https.delay(60s);
  openRegister();
  ASSERT_TRUE(service.https.waitForPosts(1));
  auto closed = std::async(std::launch::async, [&] { return libplix_close(handle); });
  ASSERT_EQ(closed.wait_for(20s), std::future_status::ready);  // far below the server's minute
  EXPECT_EQ(closed.get(), 0);
  EXPECT_TRUE(service.http.posted().empty());

  service.https.delay(0ms);
  openRegister();
  ASSERT_TRUE(service.https.waitForPosts(2));
  libplix_close(handle);
}

}  // namespace
}  // namespace Plix10::Monitoring
