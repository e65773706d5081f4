/*
 * Runs the collector directly on the test's thread against fake HTTPS and HTTP servers and checks
 * what reached each of them. The device cache is shared by the whole process, so the tests use
 * different serial numbers; a repeated one would count as already reported and nothing would be
 * posted.
 */
#include "driver/background/collector_routine.h"

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "driver/background/monitoring_report.h"
#include "driver/background/monitoring_test_support_test_util.h"

namespace Plix10::Monitoring {
namespace {

using namespace std::chrono_literals;

MonitoringDeviceData registerWithSerial(const std::string& serial) {
  MonitoringDeviceData data;
  data.serialNumber = serial;
  data.platform = 2;
  data.channel = MonitoringDeviceData::Tcp;
  return data;
}

class CollectorTest : public ::testing::Test {
 protected:
  // With this variable set, collect() ignores the eight-hour silence, and the test of the second
  // open would fail.
  void SetUp() override { unsetenv("VKD10_STAT_DEBUG"); }
  Testing::FakeStatisticsService service;
};

TEST_F(CollectorTest, StatusesThatCountAsSentStopAfterHttps) {
  for (int status : {200, 302, 399}) {
    const MonitoringDeviceData data = registerWithSerial("C-" + std::to_string(status));
    service.https.answer(status);
    // The server keeps the posts of earlier rounds, so each status is measured against the count
    // before its own run.
    const size_t before = service.https.posted().size();
    CollectorRoutine(data).thread_routine();
    ASSERT_EQ(service.https.posted().size(), before + 1) << status;
    EXPECT_EQ(service.https.posted().back().path, "/static");
    EXPECT_EQ(service.openReport(service.https.posted().back().body)["kkt"]["sn"].asString(), data.serialNumber);
  }
  EXPECT_TRUE(service.http.posted().empty());
}

TEST_F(CollectorTest, OneRetryOverHttpAfterAFailedStatusThenEightHoursOfSilence) {
  const MonitoringDeviceData data = registerWithSerial("C-500");
  service.https.answer(500);
  service.http.answer(500);
  CollectorRoutine(data).thread_routine();
  EXPECT_EQ(service.https.posted().size(), 1u);
  ASSERT_EQ(service.http.posted().size(), 1u);
  EXPECT_EQ(service.http.posted()[0].body, service.https.posted()[0].body);

  CollectorRoutine(data).thread_routine();  // the next open in the process
  // One HTTPS and one HTTP post came from the first run. A total still at 2 shows that a failed
  // delivery also leaves the register in the cache.
  EXPECT_EQ(service.https.posted().size() + service.http.posted().size(), 2u);
}

TEST_F(CollectorTest, NoAnswerOverHttpsFallsBackToHttp) {
  const MonitoringDeviceData data = registerWithSerial("C-untrusted");
  // The host name is mapped to a server whose certificate comes from another authority. The client
  // gives up before sending the body, hence no post at the impostor and one over HTTP.
  Web::Testing::TestAuthority stranger(Testing::kStatsHost, "Stranger CA");
  Web::Testing::FakeWebServer impostor(&stranger);
  Web::LinuxWebClient::mapToLocalForTesting(Testing::kStatsHost, 443, impostor.port());
  CollectorRoutine(data).thread_routine();
  EXPECT_TRUE(impostor.posted().empty());
  ASSERT_EQ(service.http.posted().size(), 1u);
  EXPECT_EQ(service.openReport(service.http.posted()[0].body)["kkt"]["sn"].asString(), "C-untrusted");
}

TEST_F(CollectorTest, WithoutItsValuesTheCollectorStaysIdleAndTouchesNoCache) {
  const std::string key = Testing::FakeStatisticsService::hex(service.publicKey, sizeof(service.publicKey));
  struct Case {
    const char* what;
    std::string host, key, name;
  } cases[] = {{"no host", "", key, "D"},
               {"no device name", Testing::kStatsHost, key, ""},
               {"short key", Testing::kStatsHost, key.substr(1), "D"},
               {"key not hexadecimal", Testing::kStatsHost, "zz" + key.substr(2), "D"}};
  for (const Case& c : cases) {
    service.writeSettings(c.host, c.key, c.name);
    const MonitoringDeviceData data = registerWithSerial(std::string("C-idle-") + c.what);
    CollectorRoutine(data).thread_routine();
    // True here means the serial was not in the cache before this call; the call itself records
    // it, which is harmless because each case has its own serial.
    EXPECT_TRUE(checkDevicesCache(data, false)) << c.what;  // it had not been recorded
  }
  EXPECT_TRUE(service.https.posted().empty());
  EXPECT_TRUE(service.http.posted().empty());
}

TEST_F(CollectorTest, CancelDuringADelayedPostEndsItAndForgetsTheRegister) {
  const MonitoringDeviceData data = registerWithSerial("C-cancel");
  service.https.delay(60s);
  CollectorRoutine routine(data);
  auto run = std::async(std::launch::async, [&] { routine.thread_routine(); });
  // Cancelling before the post arrives would test an earlier exit of the routine, so the test
  // first waits until the server has the request.
  ASSERT_TRUE(service.https.waitForPosts(1));
  routine.cancel();
  // Ten seconds against the server's sixty: the run can finish in time only if the cancellation
  // broke off the post.
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  run.get();
  EXPECT_TRUE(service.http.posted().empty());
  EXPECT_TRUE(checkDevicesCache(data, false));  // due again at the next open
}

}  // namespace
}  // namespace Plix10::Monitoring
