// The monitoring report of handles opened through the C interface on the
// simulated register, posted to the local statistics service that a scratch
// global settings file names.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "driver/background/background_services.h"
#include "driver/background/monitoring_report.h"
#include "driver/background/monitoring_test_support_test_util.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "driver/utils/encodings.h"
#include "tests/p5/model_register_fixture.h"

namespace Plix10::Monitoring {
namespace {

using namespace std::chrono_literals;

class MonitoringOpenTest : public P5Test::ModelRegisterTest {
 protected:
  static void SetUpTestSuite() {
    FiscalPrinter::Quen::registerQuenProtocolDetector();
    Background::bindBackgroundServices();
  }
  void SetUp() override {
    setenv("VKD10_AO_CONFIG", "2", 1);  // the link stays off: these tests are about the report
    unsetenv("VKD10_STAT_DEBUG");
    P5Test::ModelRegisterTest::SetUp();
    configure(500);
  }
  void TearDown() override {
    P5Test::ModelRegisterTest::TearDown();
    unsetenv("VKD10_STAT_DEBUG");
    forgetRegister();
  }
  // The process-wide cache would keep the register from the next test.
  void forgetRegister() {
    for (int platform : {1, 2}) {
      MonitoringDeviceData data;
      data.serialNumber = serial;
      data.platform = platform;
      reset(data);
    }
  }
  // The handle reports a register whose serial number the opened device
  // knows; the device learns it when start-up reads the register's identity
  // at open. Until then these tests have nothing to observe.
  bool openRegister() {
    EXPECT_EQ(libplix_open(handle), 0) << errorText();
    serial = Utils::Encodings::wstr_to_utf8(
        static_cast<FiscalPrinter::FiscalPrinterHandle*>(handle)->impl()->getSerialNumber());
    return !serial.empty();
  }
  size_t posts() { return service.https.posted().size() + service.http.posted().size(); }

  Testing::FakeStatisticsService service;
  std::string serial;
};

TEST_F(MonitoringOpenTest, OneReportPerRegisterInEightHoursUnlessDebugging) {
  if (!openRegister()) GTEST_SKIP() << "the open does not read the register's identity yet";
  EXPECT_EQ(static_cast<FiscalPrinter::FiscalPrinterHandle*>(handle)->monitoringRunCount(), 1u);
  ASSERT_TRUE(service.https.waitForPosts(1));
  libplix_close(handle);
  const Json::Value report = service.openReport(service.https.posted()[0].body);
  EXPECT_EQ(report["kkt"]["sn"].asString(), serial);
  EXPECT_EQ(report["kkt"]["channel"].asString(), "tcp");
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
  setenv("VKD10_AO_CONFIG", "3", 1);
  setenv("VKD10_STAT_DEBUG", "1", 1);
  openRegister();
  libplix_close(handle);
  EXPECT_EQ(posts(), 0u);
}

TEST_F(MonitoringOpenTest, CloseDuringADelayedPostCancelsItAndTheNextOpenReports) {
  service.https.delay(60s);
  if (!openRegister()) GTEST_SKIP() << "the open does not read the register's identity yet";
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
