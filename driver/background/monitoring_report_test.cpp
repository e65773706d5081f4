/*
 * Checks the report from its text helpers up to the sealed envelope, and the rule that decides
 * when a register is due. The fixture gives its tests a fresh key pair and a clock that stands
 * still, so uptimes and due times come out exact. The envelope test goes the receiver's way:
 * parse, decode, open, cut at the first zero byte, compare with reportDocument. The device records
 * are not cleared between tests, so the tests that reach them each use their own serial number.
 */
#include "driver/background/monitoring_report.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sodium.h>

#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/utils/base64.h"

namespace Plix10::Monitoring {
namespace {

// Shared by the whole test program: a test that moves it must put it back, because the fixture
// does not.
time_t fakeNow = 1'000'000'000;
time_t readFakeNow() { return fakeNow; }

// The start time lies 42 seconds before the fake clock, which is where the uptime of 42 in the
// document test comes from.
MonitoringDeviceData register5(const std::string& serial) {
  MonitoringDeviceData data;
  data.serialNumber = serial;
  data.model = 57;
  data.settingsModel = 500;
  data.platform = 2;
  data.channel = MonitoringDeviceData::Tcp;
  data.startTime = fakeNow - 42;
  return data;
}

struct KeyPair {
  KeyPair() {
    // sodium_init has to run before keys are made; it answers 0 the first time and 1 when already
    // done, so only a negative value is a failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_box_keypair(publicKey, secretKey);
  }
  unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_box_SECRETKEYBYTES];
};

class MonitoringReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClockForTesting(&readFakeNow);
    // A value inherited from the caller's shell would make every register due and break the 8-hour
    // test.
    unsetenv("VKD10_STAT_DEBUG");
    std::copy(std::begin(keys.publicKey), std::end(keys.publicKey), deployment.publicKey.begin());
    deployment.host = "stats.plix.test";
    deployment.deviceName = "DRV-TEST";
  }
  void TearDown() override {
    setClockForTesting(nullptr);
    unsetenv("VKD10_STAT_DEBUG");
  }

  KeyPair keys;
  MonitoringDeployment deployment;
};

// JsonCpp returns the names sorted, so the expected lists are in byte order (digits before
// letters), and a surplus or missing member fails the comparison.
std::vector<std::string> names(const Json::Value& object) { return object.getMemberNames(); }

TEST(MonitoringTexts, ZoneOffsetsAndPlatforms) {
  struct Case {
    long seconds;
    const char* text;
  } cases[] = {{10800, "+0300"}, {0, "+0000"},      {-16200, "-0430"},
               {19800, "+0530"}, {-18000, "-0500"}, {-59, "+0000"},  // under a minute west rounds toward zero
               {50400, "+1400"}};
  // -16200 s is 4 hours 30 minutes west, hence "-0430"; -59 s has no whole minute, and then the
  // sign is plus.
  for (const Case& c : cases) EXPECT_EQ(tzOffsetText(c.seconds), c.text) << c.seconds;
  EXPECT_STREQ(platformToString(1), "quen-2.5");
  EXPECT_STREQ(platformToString(2), "quen-5.0");
  EXPECT_STREQ(platformToString(3), "unknown");
  EXPECT_STREQ(channelToString(static_cast<MonitoringDeviceData::Channel>(8)), "unknown");
}

// The padded size is (length / 128 + 1) * 128: 127 gives 128, but 128 already fills a block and
// gives 256, which keeps a terminating zero.
TEST(MonitoringPadding, AlwaysAtLeastOneZeroUpToAMultipleOf128) {
  struct Case {
    size_t text;
    size_t padded;
  } cases[] = {{0, 128}, {1, 128}, {127, 128}, {128, 256}, {255, 256}, {256, 384}};
  for (const Case& c : cases) {
    const std::vector<unsigned char> bytes = padDocument(std::string(c.text, 'x'));
    ASSERT_EQ(bytes.size(), c.padded) << c.text;
    EXPECT_EQ(bytes[c.text], 0) << c.text;
    EXPECT_EQ(bytes.back(), 0) << c.text;
    if (c.text > 0) {
      EXPECT_EQ(bytes[c.text - 1], 'x') << c.text;
    }
  }
}

TEST_F(MonitoringReportTest, DocumentHasExactlyItsMembers) {
  MonitoringDeviceData data = register5("0001");
  data.settings.electronically = 7;
  data.settings.mergeMarks = true;
  data.settings.deviceSettings = {{16, L"1"}, {299, L"abc"}};
  const Json::Value document = reportDocument(data);
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(document), (Names{"app", "build", "device", "driver", "kkt", "os", "settings"}));
  EXPECT_EQ(names(document["driver"]), (Names{"settings_model", "uptime", "version", "version_str", "version_type"}));
  EXPECT_EQ(names(document["build"]), (Names{"arch", "compiler"}));
  EXPECT_EQ(names(document["os"]),
            (Names{"arch", "kernel", "type", "tz", "version", "version_compat", "windows_type"}));
  EXPECT_EQ(names(document["device"]), (Names{"name"}));
  EXPECT_EQ(names(document["app"]), (Names{"cmd", "company_name", "exe", "file_description", "id", "name", "version"}));
  EXPECT_EQ(names(document["kkt"]), (Names{"channel", "model", "platform", "sn"}));
  EXPECT_EQ(names(document["settings"]), (Names{"16", "299", "auto_mu", "auto_time_sync", "electronically", "merge_all",
                                                "merge_marks", "non_fiscal", "receipt_size"}));
  EXPECT_EQ(document["driver"]["version"].asInt(), 10100800);
  EXPECT_EQ(document["driver"]["version_str"].asString(), "10.10.8.0");
  EXPECT_EQ(document["driver"]["version_type"].asString(), "r");
  EXPECT_EQ(document["driver"]["settings_model"].asInt(), 500);
  EXPECT_EQ(document["driver"]["uptime"].asInt64(), 42);
  EXPECT_EQ(document["os"]["tz"].asString(), tzOffset());
  EXPECT_EQ(document["kkt"]["sn"].asString(), "0001");
  EXPECT_EQ(document["kkt"]["platform"].asString(), "quen-5.0");
  EXPECT_EQ(document["kkt"]["channel"].asString(), "tcp");
  EXPECT_EQ(document["kkt"]["model"].asInt(), 57);
  EXPECT_EQ(document["settings"]["16"].asString(), "1");
  EXPECT_EQ(document["settings"]["299"].asString(), "abc");
  EXPECT_EQ(document["settings"]["electronically"].asInt(), 7);
  EXPECT_TRUE(document["settings"]["merge_marks"].asBool());
  EXPECT_FALSE(document["settings"]["merge_all"].asBool());

  // The exact list for "kkt" above has no "doubtful", so the member appears only once the flag is
  // set.
  data.doubtful = true;
  EXPECT_TRUE(reportDocument(data)["kkt"]["doubtful"].asBool());
}

TEST_F(MonitoringReportTest, EnvelopeCarriesASealedBoxThatTheReceiverOpens) {
  const MonitoringDeviceData data = register5("0002");
  bool ready = false;
  const std::string text = collect(data, deployment, ready);
  ASSERT_TRUE(ready);
  EXPECT_NE(text.back(), '\n');
  Json::Value envelope;
  ASSERT_TRUE(Utils::JsonUtils::parseJson(text, envelope));
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(envelope), (Names{"request_data", "request_ids", "request_time", "request_version"}));
  EXPECT_EQ(names(envelope["request_ids"]),
            (Names{"X-Quen-Monitoring-DeviceName", "X-Quen-Monitoring-KktSerialNumber"}));
  EXPECT_EQ(envelope["request_ids"]["X-Quen-Monitoring-KktSerialNumber"].asString(), "0002");
  EXPECT_EQ(envelope["request_ids"]["X-Quen-Monitoring-DeviceName"].asString(), "DRV-TEST");
  EXPECT_EQ(envelope["request_version"].asString(), "1.2");
  EXPECT_EQ(envelope["request_time"].asString().size(), 19u);  // "%Y-%m-%d %H:%M:%S"
  EXPECT_EQ(names(envelope["request_data"]), (Names{"encrypted"}));

  const std::vector<uint8_t> sealed = base64_decode(envelope["request_data"]["encrypted"].asString());
  ASSERT_GT(sealed.size(), crypto_box_SEALBYTES);
  std::vector<unsigned char> opened(sealed.size() - crypto_box_SEALBYTES);
  // Opening needs both halves of the pair, because the nonce of a sealed box is derived from the
  // receiver's public key as well.
  ASSERT_EQ(crypto_box_seal_open(opened.data(), sealed.data(), sealed.size(), keys.publicKey, keys.secretKey), 0);
  EXPECT_EQ(opened.size() % 128, 0u);
  const std::string document(reinterpret_cast<const char*>(opened.data()));  // up to the first zero byte
  EXPECT_LT(document.size(), opened.size());
  EXPECT_EQ(document.back(), '\n');
  // A document of 300 bytes, for example, must come out as (300 / 128 + 1) * 128 = 384 bytes.
  EXPECT_EQ(opened.size(), (document.size() / 128 + 1) * 128);
  Json::Value parsed;
  ASSERT_TRUE(Utils::JsonUtils::parseJson(document, parsed));
  EXPECT_EQ(parsed["kkt"]["sn"].asString(), "0002");
  // Comparable byte for byte because the fake clock has not moved, so the uptime is the same in
  // both.
  EXPECT_EQ(document, Utils::JsonUtils::jsonToCStringFast(reportDocument(data)));
}

TEST_F(MonitoringReportTest, EachRegisterAndPlatformOncePerEightHours) {
  const MonitoringDeviceData first = register5("0003");
  MonitoringDeviceData otherPlatform = first;
  otherPlatform.platform = 1;
  bool ready = false;
  collect(first, deployment, ready);
  EXPECT_TRUE(ready);
  collect(first, deployment, ready);
  EXPECT_FALSE(ready);  // a second handle within 8 hours
  collect(otherPlatform, deployment, ready);
  EXPECT_TRUE(ready);

  setenv("VKD10_STAT_DEBUG", "x", 1);
  collect(first, deployment, ready);
  EXPECT_TRUE(ready);
  unsetenv("VKD10_STAT_DEBUG");

  const time_t reported = fakeNow;
  fakeNow = reported + kReportIntervalSeconds;  // exactly 8 hours: not yet
  EXPECT_FALSE(checkDevicesCache(first, false));
  fakeNow = reported + kReportIntervalSeconds + 1;
  // 28801 seconds have passed, one more than the interval; this call also writes the new record
  // that the next one meets.
  EXPECT_TRUE(checkDevicesCache(first, false));
  EXPECT_FALSE(checkDevicesCache(first, false));  // recorded anew
  fakeNow = reported;
  // The clock is back at the start, so no 8 hours have passed since any record and the true answer
  // has to come from the reset.
  reset(first);
  EXPECT_TRUE(checkDevicesCache(first, false));
}

// A key of small order makes the box impossible: nothing in another form
// goes out, and the register is reported again at its next open.
TEST_F(MonitoringReportTest, ReportThatCannotBeSealedIsNotSentAndForgotten) {
  const MonitoringDeviceData data = register5("0004");
  MonitoringDeployment broken = deployment;
  broken.publicKey.fill(0);
  // Starts as true so that the check below proves collect writes false itself.
  bool ready = true;
  EXPECT_EQ(collect(data, broken, ready), "");
  EXPECT_FALSE(ready);
  EXPECT_TRUE(checkDevicesCache(data, false));  // forgotten, so due again
}

}  // namespace
}  // namespace Plix10::Monitoring
