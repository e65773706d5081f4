#include "driver/utils/time_utils.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::Utils {
namespace {

std::atomic<uint32_t> g_fakeTick{0};
uint32_t fakeTick() { return g_fakeTick.load(); }

// Puts the tick where a test wants it and gives the clock back afterwards.
class FakeTickTest : public ::testing::Test {
 protected:
  void SetUp() override { TimeUtils::setTickSource(&fakeTick); }
  void TearDown() override { TimeUtils::setTickSource(nullptr); }
  static void setTick(uint32_t tick) { g_fakeTick = tick; }
};

TEST_F(FakeTickTest, WaitEndsWhenTheTimeoutHasPassed) {
  setTick(5000);
  EXPECT_FALSE(TimeUtils::wait(5000, 0));
  EXPECT_TRUE(TimeUtils::wait(5000, 1000));
  setTick(5999);
  EXPECT_TRUE(TimeUtils::wait(5000, 1000));
  setTick(6000);
  EXPECT_FALSE(TimeUtils::wait(5000, 1000));
}

TEST_F(FakeTickTest, WaitAcrossTheWrapOfTheTickRunsItsWholeSpan) {
  const uint32_t start = 0xFFFFFF00u;  // 256 ms before the wrap
  setTick(0x00000010u);                // 272 ms later, after the wrap
  EXPECT_EQ(TimeUtils::elapsed(start, TimeUtils::tickCount()), 272u);
  EXPECT_TRUE(TimeUtils::wait(start, 1000));
  setTick(start + 999u);
  EXPECT_TRUE(TimeUtils::wait(start, 1000));
  setTick(start + 1000u);
  EXPECT_FALSE(TimeUtils::wait(start, 1000));
}

TEST_F(FakeTickTest, StartAheadOfTheTickIsLongPast) {
  // Counting forward, a start 10 ms in the future lies almost 2^32 ms back.
  setTick(100);
  EXPECT_EQ(TimeUtils::elapsed(110, 100), 0xFFFFFFF6u);
  EXPECT_FALSE(TimeUtils::wait(110, 1000));
}

TEST(TimeUtilsTest, RealTickMovesForwardAndSleepLastsAtLeastItsCount) {
  const uint32_t start = TimeUtils::tickCount();
  EXPECT_NE(start, 0xFFFFFFFFu);
  EXPECT_TRUE(TimeUtils::wait(start, 60000));
  TimeUtils::msleep(20);
  EXPECT_GE(TimeUtils::elapsed(start, TimeUtils::tickCount()), 20u);
  TimeUtils::msleep(-5);  // returns at once
  TimeUtils::msleep(0);
}

TEST(TimeUtilsTest, BrokenDownConversionsUseUtcRules) {
  bool ok = false;
  struct tm epoch = TimeUtils::timeToTm(0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(epoch.tm_year, 70);
  EXPECT_EQ(epoch.tm_mon, 0);
  EXPECT_EQ(epoch.tm_mday, 1);
  EXPECT_EQ(epoch.tm_hour + epoch.tm_min + epoch.tm_sec, 0);
  EXPECT_EQ(TimeUtils::tmToTime(epoch), 0);

  struct tm fields {};
  fields.tm_year = 124;
  fields.tm_mon = 1;
  fields.tm_mday = 29;
  fields.tm_hour = 23;
  fields.tm_min = 59;
  fields.tm_sec = 58;
  const time_t leapDay = TimeUtils::tmToTime(fields);
  EXPECT_EQ(leapDay, 1709251198);
  struct tm back = TimeUtils::timeToTm(leapDay);
  EXPECT_EQ(back.tm_mon, 1);
  EXPECT_EQ(back.tm_mday, 29);
  EXPECT_EQ(back.tm_sec, 58);
}

TEST(TimeUtilsTest, UnconvertibleSecondsGiveZeroFields) {
  bool ok = true;
  struct tm fields = TimeUtils::timeToTm(std::numeric_limits<time_t>::max(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(fields.tm_year, 0);
  EXPECT_EQ(fields.tm_mday, 0);
  EXPECT_EQ(TimeUtils::timeToString(std::numeric_limits<time_t>::max()), "");
}

TEST(TimeUtilsTest, TimeToString) {
  EXPECT_EQ(TimeUtils::timeToString(0), "01.01.70 00:00:00");
  EXPECT_EQ(TimeUtils::timeToString(1709647629), "05.03.24 14:07:09");
}

TEST(TimeUtilsTest, CheckDiv) {
  EXPECT_TRUE(TimeUtils::checkDiv(100, 400, 5));
  EXPECT_TRUE(TimeUtils::checkDiv(400, 100, 5));
  EXPECT_FALSE(TimeUtils::checkDiv(100, 401, 5));
  EXPECT_FALSE(TimeUtils::checkDiv(401, 100, 5));
  EXPECT_TRUE(TimeUtils::checkDiv(7, 7, 0));
}

struct tm fieldsOf(int mday, int hour, int minute, int second) {
  struct tm t {};
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(TimeUtilsTest, FieldOffsetAcrossDayAndMonthEnds) {
  struct Case {
    struct tm local, utc;
    long offset;
  };
  const Case kCases[] = {
      {fieldsOf(11, 1, 30, 0), fieldsOf(10, 22, 30, 0), 10800},  // UTC+3, local day ahead
      {fieldsOf(1, 1, 30, 0), fieldsOf(31, 22, 30, 0), 10800},   // ... across a month end
      {fieldsOf(31, 21, 0, 0), fieldsOf(1, 2, 0, 0), -18000},    // UTC-5, local in the last month
      {fieldsOf(9, 21, 0, 0), fieldsOf(10, 2, 0, 0), -18000},    // UTC-5, local day behind
      {fieldsOf(10, 15, 45, 0), fieldsOf(10, 10, 0, 0), 20700},  // UTC+5:45, same day
      {fieldsOf(10, 12, 0, 0), fieldsOf(10, 12, 0, 0), 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TimeUtils::tzOffset(c.local, c.utc), c.offset)
        << c.local.tm_mday << " " << c.local.tm_hour << " / " << c.utc.tm_mday << " " << c.utc.tm_hour;
  }
}

// Runs a test body in a given zone and restores the process zone afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void useZone(const char* zone) {
    if (const char* old = getenv("TZ"); old != nullptr && !saved_) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(ZoneTest, OffsetOfTheProcessZone) {
  useZone("MSK-3");
  EXPECT_EQ(TimeUtils::tzOffset(false), 10800);
  EXPECT_EQ(TimeUtils::tzOffset(true), 10800);
  // The driver's wall clock is UTC shifted by the zone.
  const time_t before = time(nullptr);
  const time_t wall = TimeUtils::currentTime();
  EXPECT_GE(wall - before, 10800);
  EXPECT_LE(wall - before, 10800 + 60);

  useZone("EST5");
  EXPECT_EQ(TimeUtils::tzOffset(false), -18000);
  EXPECT_EQ(TimeUtils::tzOffset(true), -18000);
}

TEST_F(ZoneTest, DaylightOffsetMatchesTheSystemsOwn) {
  // Central Europe: +1, +2 in summer; whatever the season of the run, the
  // DST-aware offset is the one the C library reports for now.
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  EXPECT_EQ(TimeUtils::tzOffset(true), local.tm_gmtoff);
}

TEST_F(ZoneTest, CurrentBrokenDownForms) {
  useZone("MSK-3");
  struct tm local = TimeUtils::currentTimeTM();
  struct tm utc = TimeUtils::currentUTCTimeTM();
  // Taken a moment apart, so allow for a tick between them.
  const long offset = TimeUtils::tzOffset(local, utc);
  EXPECT_GE(offset, 10800 - 60);
  EXPECT_LE(offset, 10800);
}

}  // namespace
}  // namespace Plix10::Utils
