/*
 * Checks when the driver may set a register's clock and what it reports when it may not, against a
 * simulated register whose clock is tied to the host's. Each test picks a model, a clock offset
 * and a last-operation time through startClock, which starts the device and then empties the
 * recorded commands and clock sets. What clockSets and layer.codes return afterwards therefore
 * comes from the call under test, not from start-up. Refusals pass through errorText, which turns
 * the exception into its text and code.
 */
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/time_utils.h"
#include "tools/p5sim/result_codes.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// Sync failures checked here share this prefix and one error code; the reason in brackets tells
// them apart.
const std::wstring kSync = L"Ошибка синхронизации времени";

// The computer's zone for one test; the register's clock follows the
// host's wall clock in that zone.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (old) saved_ = old;
    // Keeps an unset TZ apart from an empty one, so that the destructor restores exactly what was
    // there.
    hadZone_ = old != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

class SyncTimeTest : public Rig {
 protected:
  // Both offsets are seconds from the host's clock, so the default last operation lies an hour
  // back and blocks nothing. The model is prepared before start so that start-up already sees
  // these values.
  void startClock(int modelNumber, long offset = 0, long lastOperation = -3600) {
    model.with([&](P5Sim::RegisterState& s) {
      s.startup.followHostClock = true;
      s.startup.clockOffset = offset;
      s.startup.lastOperationOffset = lastOperation;
    });
    Settings settings;
    // In minutes: the threshold test below accepts an offset of 900 seconds and refuses 905.
    settings.AutoTimeSyncTime = 15;
    start(modelNumber, settings);
    layer.clearCommands();
    model.with([](P5Sim::RegisterState& s) { s.startup.clockSets.clear(); });
  }
  std::vector<std::string> clockSets() { return model.state().startup.clockSets; }
  // Gives an empty text and code 0 when the call succeeds. Only Utils::Exception is caught;
  // anything else goes on to fail the test.
  std::wstring errorText(const std::function<void()>& call, int* code) {
    try {
      call();
    } catch (const Utils::Exception& error) {
      *code = error.code();
      return error.description();
    }
    *code = 0;
    return L"";
  }
};

TEST_F(SyncTimeTest, RepairSetsTheLocalWallClockOnlyOnTheModelsItLooksAfter) {
  // POSIX TZ signs run backwards: "UTC-3" is three hours ahead of UTC, "UTC+5" five behind.
  // "UTC-5:30" covers an offset that is not a whole hour.
  for (const char* zone : {"UTC-3", "UTC+5", "UTC-5:30"}) {
    ZoneScope scope(zone);
    startClock(57);
    EXPECT_FALSE(device->syncTime());
    EXPECT_TRUE(layer.codes(kFiscal).empty());
    device->close();

    startClock(93);
    // The host's clock can tick during the call, so its text is taken on both sides and either one
    // is accepted.
    const std::string before = P5Sim::hostClockText(0);
    EXPECT_TRUE(device->syncTime());
    const std::string after = P5Sim::hostClockText(0);
    ASSERT_EQ(clockSets().size(), 1u) << zone;
    EXPECT_TRUE(clockSets()[0] == before || clockSets()[0] == after) << zone << " " << clockSets()[0];
    device->close();
  }
}

TEST_F(SyncTimeTest, RepairNeverGoesBeforeTheLastOperation) {
  // The last operation is an hour ahead of the host, so setting the present time would go behind
  // it.
  startClock(48, 0, 3600);
  int code = 0;
  EXPECT_EQ(errorText([&] { device->syncTime(); }, &code),
            kSync + L" (Устанавливаемое время меньше времени последней фискальной операции)");
  EXPECT_EQ(code, LIBPLIX_ERROR_SYNC_TIME);
  EXPECT_TRUE(clockSets().empty());
  // A storage whose state says there is no last operation: "12" is not asked.
  model.with([](P5Sim::RegisterState& s) { s.status.fnNotFiscal = true; });
  layer.clearCommands();
  // The last operation is still an hour ahead in the model; the call succeeds because that time is
  // not consulted.
  EXPECT_TRUE(device->syncTime());
  const std::vector<std::string> codes = layer.codes(kFiscal);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "12"), 0);
  EXPECT_EQ(clockSets().size(), 1u);
}

// The computer's clock standing at 12:00:20 on 15.01.2026.
time_t twelveAndTwentySeconds() {
  struct tm fields {};
  // tm_year counts from 1900, so 126 is 2026; the zeroed tm_mon is January.
  fields.tm_year = 126;
  fields.tm_mday = 15;
  fields.tm_hour = 12;
  fields.tm_sec = 20;
  return Utils::TimeUtils::tmToTime(fields);
}

// The clock source outlives a test, so the destructor takes the fixed one away even when an
// assertion returns early.
class WallClockScope {
 public:
  explicit WallClockScope(Utils::TimeUtils::WallClockSource source) { Utils::TimeUtils::setWallClockSource(source); }
  ~WallClockScope() { Utils::TimeUtils::setWallClockSource(nullptr); }
};

// The last fiscal operation at 12:00:40, twenty seconds after the computer's
// clock: the repair rule counts it from the start of its minute and sets the
// clock; the routine rule keeps its seconds and refuses.
TEST_F(SyncTimeTest, RepairIgnoresTheSecondsOfTheLastOperationTheRoutineRuleKeepsThem) {
  startClock(93);
  WallClockScope clock(&twelveAndTwentySeconds);
  layer.answer(kFiscal, "12", {bytes("150126120040")});
  // The register's clock equals the computer's, so the routine refusal below can't come from the
  // threshold.
  layer.answer(kFiscal, "A1", {bytes("150126120020")});
  EXPECT_TRUE(device->syncTime());
  EXPECT_EQ(clockSets(), std::vector<std::string>{"150126120020"});

  int code = 0;
  EXPECT_EQ(errorText([&] { device->doSyncTime(); }, &code),
            kSync + L" (Устанавливаемое время меньше времени последней фискальной операции)");
  EXPECT_EQ(code, LIBPLIX_ERROR_SYNC_TIME);
  EXPECT_EQ(clockSets().size(), 1u);
  // A last operation of the minute before is earlier for both rules.
  layer.answer(kFiscal, "12", {bytes("150126115940")});
  // 11:59:40 is before 12:00:20 even with its seconds kept.
  EXPECT_NO_THROW(device->doSyncTime());
  EXPECT_EQ(clockSets().size(), 2u);
}

TEST_F(SyncTimeTest, RoutineRuleKeepsToItsThresholdInclusive) {
  struct Case {
    long offset;
    bool set;
  };
  // Exactly 15 minutes passes in either direction; five seconds more, or a sixteenth minute
  // behind, is refused.
  for (const Case& c : {Case{15 * 60, true}, Case{-15 * 60, true}, Case{15 * 60 + 5, false}, Case{-16 * 60, false}}) {
    startClock(kSomeRealModel, c.offset);
    int code = 0;
    const std::wstring text = errorText([&] { device->doSyncTime(); }, &code);
    EXPECT_EQ(clockSets().size(), c.set ? 1u : 0u) << c.offset;
    if (!c.set) {
      EXPECT_EQ(code, LIBPLIX_ERROR_SYNC_TIME);
      EXPECT_EQ(text, kSync + L" (Расхождение между временем ПК и временем ККТ больше установленного порога)");
    }
    device->close();
  }
}

TEST_F(SyncTimeTest, RoutineRuleFailuresAreAll218) {
  startClock(kSomeRealModel, 0, 3600);
  int code = 0;
  EXPECT_EQ(errorText([&] { device->doSyncTime(); }, &code),
            kSync + L" (Устанавливаемое время меньше времени последней фискальной операции)");
  device->close();

  // A register whose clock cannot be read is far from any computer.
  startClock(kSomeRealModel);
  // The offset is zero here, so the threshold message comes from the failed read alone.
  layer.refuse(kFiscal, "A1", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  EXPECT_EQ(errorText([&] { device->doSyncTime(); }, &code),
            kSync + L" (Расхождение между временем ПК и временем ККТ больше установленного порога)");
  layer.clear(kFiscal, "A1");

  // Now the register itself refuses the set. 0x6137 has a text of its own, while 0x6136 below is
  // shown as its hex code; both arrive as the same driver error.
  model.with([](P5Sim::RegisterState& s) { s.startup.clockSetRefusal = 0x6137; });
  EXPECT_EQ(errorText([&] { device->syncTimeOnOpenShift(); }, &code), kSync + L" (Смена открыта, операция невозможна)");
  EXPECT_EQ(code, LIBPLIX_ERROR_SYNC_TIME);
  model.with([](P5Sim::RegisterState& s) { s.startup.clockSetRefusal = 0x6136; });
  EXPECT_EQ(errorText([&] { device->syncTimeOnOpenShift(); }, &code), kSync + L" (6136h)");
  EXPECT_EQ(code, LIBPLIX_ERROR_SYNC_TIME);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// A command the register refuses with its clock fault is sent again after
// the repair, on the models whose clock the driver looks after only.
TEST_F(SyncTimeTest, ClockFaultOfACommandIsRepairedAndTheCommandSentAgain) {
  for (int modelNumber : {93, 57}) {
    startClock(modelNumber);
    // Refused once only, so the repeated "11" can succeed after the repair.
    layer.refuse(kFiscal, "11", P5Sim::WireCode::of(P5Sim::ResultCode::kClockFault), P5Sim::Times::once());
    const int error = errorOf([&] { device->queryFiscal('1', '1'); });
    const std::vector<std::string> codes = layer.codes(kFiscal);
    if (modelNumber == 93) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(clockSets().size(), 1u);
      // The refused command and its repeat.
      EXPECT_EQ(std::count(codes.begin(), codes.end(), "11"), 2);
    } else {
      // Without a repair the register's fault reaches the caller as it is.
      EXPECT_EQ(error, LIBPLIX_ERROR_RTC_FAULT);
      EXPECT_TRUE(clockSets().empty());
      EXPECT_EQ(std::count(codes.begin(), codes.end(), "A2"), 0);
    }
    device->close();
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
