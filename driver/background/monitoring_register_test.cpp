// The monitoring report of a protocol-5 register opened through the C
// interface on the simulator: the register's identity comes from what
// start-up reads at open, not from the settings.
#include <gtest/gtest.h>

#include "driver/background/background_services.h"
#include "driver/background/monitoring_report.h"
#include "driver/background/monitoring_test_support_test_util.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "tests/p5/model_register_fixture.h"

namespace Plix10::Monitoring {
namespace {

constexpr const char* kSerial = "00106900000555";

class MonitoringRegisterTest : public P5Test::ModelRegisterTest {
 protected:
  static void SetUpTestSuite() {
    FiscalPrinter::Quen::registerQuenProtocolDetector();
    Background::bindBackgroundServices();
  }
  void SetUp() override {
    setenv("VKD10_AO_CONFIG", "2", 1);  // the link stays off: these tests are about the report
    unsetenv("VKD10_STAT_DEBUG");
    model.with([](P5Sim::RegisterState& s) { s.identity.serialNumber = P5Sim::bytesOf(kSerial); });
    P5Test::ModelRegisterTest::SetUp();
  }
  void TearDown() override {
    P5Test::ModelRegisterTest::TearDown();
    MonitoringDeviceData data;  // the process-wide cache would keep the register
    data.serialNumber = kSerial;
    data.platform = 2;
    reset(data);
  }

  Testing::FakeStatisticsService service;
};

TEST_F(MonitoringRegisterTest, OpenReportsTheSerialAndRealModelReadAtStartUp) {
  configure(500);  // the automatic model: only start-up knows the register
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  ASSERT_TRUE(service.https.waitForPosts(1));
  ASSERT_EQ(libplix_close(handle), 0);
  const Json::Value report = service.openReport(service.https.posted()[0].body);
  EXPECT_EQ(report["kkt"]["sn"].asString(), kSerial);
  EXPECT_EQ(report["kkt"]["model"].asInt(), 69);
  EXPECT_EQ(report["kkt"]["channel"].asString(), "tcp");
  EXPECT_EQ(report["kkt"]["platform"].asString(), "quen-5.0");
  EXPECT_EQ(report["driver"]["settings_model"].asInt(), 500);
  EXPECT_TRUE(service.http.posted().empty());
}

}  // namespace
}  // namespace Plix10::Monitoring
