/*
 * Starts the driver against a simulated register and checks what the start sends, which failures
 * end it and what it keeps from the answers. The fixture's handler notes each command's channel
 * and code under a lock and then lets the model answer, so a test can compare where commands first
 * went out. Tests that need a special register change its state or refuse commands before init,
 * then read the device, its cache and its log.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "tools/p5sim/result_codes.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// At file level because the sleep hook gets a plain function, which has no object to write to. It
// outlives a test, so SetUp clears it.
std::vector<int> pauses;
void recordPause(int milliseconds) { pauses.push_back(milliseconds); }

// One code serves several reads told apart by their first argument, which is why keyOf adds the
// argument for this code alone.
const std::string kInfo("\x22\x31");

// Every command of the application channels in the order the register got
// them, across channels: "F:22", "S:<22 31>1".
class StartupTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    pauses.clear();
    layer.setModel([this](int channel, const P5Sim::Command& command) {
      {
        std::lock_guard<std::mutex> guard(wireMutex);
        wire.push_back(keyOf(channel, command));
      }
      return model.answer(channel, command);
    });
  }
  static std::string keyOf(int channel, const P5Sim::Command& command) {
    std::string key = channel == P5Sim::kSystemChannel ? "S:" : "F:";
    key += command.code;
    if (command.code == kInfo) key += command.text(0);
    return key;
  }
  // Where a command went out first; -1 when it did not.
  long firstAt(const std::string& key) {
    // The first match counts, so a repeated command keeps its earliest place. The lock is the one
    // the handler takes when it appends.
    std::lock_guard<std::mutex> guard(wireMutex);
    const auto found = std::find(wire.begin(), wire.end(), key);
    return found == wire.end() ? -1 : static_cast<long>(found - wire.begin());
  }
  // Starts a device with the automatic model and answers the model it asks for.
  int automaticRound() {
    // Built by hand rather than with start(), because init must end in an exception here:
    // NeedRecreateDriver carries the model found. Timings and the sleep hook go in before init,
    // which does the reads and the pauses.
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, Settings(), MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->setSleep(recordPause);
    try {
      device->init(kModelAuto, port.release(), nullptr, nullptr);
    } catch (const Utils::NeedRecreateDriver& recreate) {
      return recreate.model();
    }
    ADD_FAILURE() << "the automatic model started";
    return -1;
  }

  std::mutex wireMutex;
  std::vector<std::string> wire;
};

TEST_F(StartupTest, StepsGoOutInTheirOrder) {
  start(kSomeRealModel);
  const std::vector<std::string> order = {
      "F:22", "S:" + kInfo + "1", "F:01", "F:21", "S:!a", "S:" + kInfo + "8", "S:" + kInfo + "9", "F:23"};
  // Position 0 beats -1, so the first key may be the very first command, while a key never sent
  // gives -1 and fails the strict comparison.
  long previous = -1;
  for (const std::string& key : order) {
    const long at = firstAt(key);
    EXPECT_GT(at, previous) << key;
    previous = at;
  }
  EXPECT_EQ(device->getDeviceModel(), kSomeRealModel);
  EXPECT_EQ(device->fwConfig().projectNumber, 1300);
  EXPECT_EQ(device->fwConfig().firmwareVersion, L"5.8.100");
  EXPECT_EQ(device->fwConfig().configurationVersion, L"5.8.2");
  EXPECT_EQ(device->fwConfig().bootVersion, L"5.8.0");
  EXPECT_EQ(device->settingsScriptVersion(), L"2.1.7");
  const AssistantCacheData cache = device->assistantCache().data();
  EXPECT_EQ(cache.serialNumber, L"00106100000123");
  EXPECT_EQ(cache.realModel, kSomeRealModel);
  // The cache holds the configuration version, 5.8.2, not the firmware version 5.8.100.
  EXPECT_EQ(cache.firmware, L"5.8.2");
  EXPECT_EQ(cache.mac, L"00:1A:2B:3C:4D:5E");
  EXPECT_EQ(cache.uin, L"UIN-0042");
  EXPECT_FALSE(cache.fnSerialNumber.empty());
}

TEST_F(StartupTest, AFailingEssentialStepEndsTheStartWithItsError) {
  for (const char* code : {"22", "21"}) {
    // Refused for good, not once, so that the same query after the failed init is refused too and
    // the errors can be compared.
    layer.refuse(kFiscal, code, P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported), P5Sim::Times::always());
    model.with([](P5Sim::RegisterState& s) { s.startup.deviceCode = kSomeRealModel; });
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, Settings(), MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    device->transport()->setTimings(Quen50Timings::scaled(50));
    const int error = errorOf([&] { device->init(kSomeRealModel, port.release(), nullptr, nullptr); });
    EXPECT_NE(error, 0) << code;
    // What a later command refused the same way gives.
    EXPECT_EQ(error, errorOf([&] { device->queryFiscal(code[0], code[1]); })) << code;
    device->close();
    // "22" goes out before "21": with its refusal still in place, the second round would stop
    // there and never reach its own step.
    layer.clear(kFiscal, code);
  }
}

TEST_F(StartupTest, TolleratedStepsOnlyLogAndTheStartGoesOn) {
  LinkTest::LogLines log;
  // The refusal names no argument, so it covers the reads 1, 8 and 9 alike.
  layer.refuse(P5Sim::kSystemChannel, kInfo, P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  layer.refuse(kFiscal, "01", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  layer.refuse(kFiscal, "23", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  start(kSomeRealModel);
  EXPECT_TRUE(device->isOpened());
  EXPECT_TRUE(device->settingsScriptVersion().empty());
  const AssistantCacheData cache = device->assistantCache().data();
  EXPECT_EQ(cache.serialNumber, L"00106100000123");
  EXPECT_TRUE(cache.mac.empty());
  EXPECT_TRUE(cache.uin.empty());
  EXPECT_TRUE(cache.fnSerialNumber.empty());
  // The relay's setting could not be read: one error line.
  EXPECT_EQ(log.find("FiscalPrinter", L"Ошибка определения канала ОФД - ").size(), 1u);
}

TEST_F(StartupTest, ShortVersionAnswerLeavesTheTextsEmptyAndTheModelUnknown) {
  // Fields 0 to 3 remain; the configuration version lies beyond them and must come out empty.
  model.with([](P5Sim::RegisterState& s) { s.info.versions.resize(4); });
  LinkTest::LogLines log;
  start(kSomeRealModel);
  EXPECT_TRUE(device->fwConfig().configurationVersion.empty());
  EXPECT_TRUE(device->assistantCache().data().firmware.empty());
  EXPECT_TRUE(log.find("FiscalPrinter", L"Конфигурация ПО ККТ").empty());
  // No field at all: no model and no project number; nothing is read past
  // the end.
  model.with([](P5Sim::RegisterState& s) { s.info.versions.clear(); });
  device->close();
  start(kSomeRealModel);
  // 0 although the start asked for kSomeRealModel: the model comes from the register's answer.
  EXPECT_EQ(device->getDeviceModel(), 0);
  EXPECT_EQ(device->fwConfig().projectNumber, 0);
}

TEST_F(StartupTest, AutomaticModelRoundRetriesBadAnswersThenNamesTheModel) {
  struct Case {
    int zeroCodes;
    int shortAnswers;
    size_t shortFields;
    int code;
    int model;
    size_t zeroWarnings;
    size_t sizeWarnings;
  };
  // In {2, 0, 5, 57, 57, 2, 0} two zero codes give two warnings and two pauses, and the third read
  // names 57. Ten zero codes use up all ten reads and give model 0 after nine pauses. 58 is a code
  // without a model, so it gives 0 at once, with no retry.
  const Case cases[] = {
      {0, 0, 5, 57, 57, 0, 0}, {2, 0, 5, 57, 57, 2, 0},  {0, 1, 5, 99, 99, 0, 1}, {0, 1, 2, 99, 99, 0, 1},
      {0, 1, 0, 99, 99, 0, 1}, {10, 0, 5, 57, 0, 10, 0}, {0, 0, 5, 58, 0, 0, 0},
  };
  for (const Case& c : cases) {
    model.with([&](P5Sim::RegisterState& s) {
      s.startup.deviceCode = c.code;
      s.startup.zeroCodeAnswers = c.zeroCodes;
      s.startup.shortAnswers = c.shortAnswers;
      s.startup.shortAnswerFields = c.shortFields;
      s.startup.versionReads = 0;
    });
    pauses.clear();
    LinkTest::LogLines log;
    EXPECT_EQ(automaticRound(), c.model) << c.zeroCodes << " " << c.code;
    const size_t zero = log.find("FiscalPrinter", L"Некорректный код модели, повторяем...").size();
    const size_t size = log.find("FiscalPrinter", L"Некорректный размер ответа, повторяем...").size();
    EXPECT_EQ(zero, c.zeroWarnings);
    EXPECT_EQ(size, c.sizeWarnings);
    // A pause between two reads, never after the last one.
    const size_t reads = static_cast<size_t>(model.state().startup.versionReads);
    // The last allowed read warns too: ten zero codes make 10 + 0 + 1 = 11, which the limit brings
    // back to 10.
    EXPECT_EQ(reads, std::min<size_t>(zero + size + 1, 10));
    EXPECT_EQ(pauses, std::vector<int>(reads - 1, 500));
    // Nothing but the link's start and the round.
    EXPECT_EQ(layer.codes(kFiscal), std::vector<std::string>(reads, "22"));
    layer.clearCommands();
    device->close();
  }
}

TEST_F(StartupTest, RepeatedStartReplacesTheListenersAndKeepsOneOfEach) {
  LinkTest::LogLines log;
  start(kSomeRealModel);
  Quen50AppTransport* firstFiscal = device->fiscal();
  // The same port goes in again without a close. The first logger must be stopped on the way,
  // hence two starts and one stop.
  device->init(kSomeRealModel, device->transport()->port(), nullptr, nullptr);
  EXPECT_NE(device->deviceLogger(), nullptr);
  EXPECT_EQ(log.find("DeviceDebug", L"Start logger for (00106100000123)").size(), 2u);
  EXPECT_EQ(log.find("DeviceDebug", L"Stop logger for (00106100000123)").size(), 1u);
  // The transports start again; the old one is still there for a thread
  // that may be using it.
  EXPECT_NE(device->fiscal(), firstFiscal);
  EXPECT_GE(firstFiscal->lastError(), 0);  // still alive: reading it is safe
  // A record the register sends reaches the device log once.
  reg.sendUnsolicited(0xF5, {'B', 'O', 'O', 'T'});
  reg.sendUnsolicited(0xF5, {'E', 'N', 'D'});
  // END is a marker sent after BOOT: once its bytes 45 4E 44 are in the log, a doubled BOOT record
  // would show in the count below.
  EXPECT_TRUE(LinkTest::eventually([&] { return !log.find("DeviceDebug", L"(00106100000123) 45 4E 44").empty(); }));
  EXPECT_EQ(log.find("DeviceDebug", L"(00106100000123) 42 4F 4F 54").size(), 1u);
  device->close();
  EXPECT_EQ(log.find("DeviceDebug", L"Stop logger for (00106100000123)").size(), 2u);
}

TEST_F(StartupTest, ClockFailureAtStartSetsTheClockOnlyWhereTheRuleApplies) {
  // For 57 the failure is left alone; for 93 and 48 the start sets the clock once. clockSets is
  // emptied each round so that an earlier set is not counted.
  for (int modelNumber : {57, 93, 48}) {
    model.with([](P5Sim::RegisterState& s) {
      s.status.fatal |= 0x02;
      s.startup.clockSets.clear();
    });
    start(modelNumber);
    EXPECT_EQ(model.state().startup.clockSets.size(), modelNumber == 57 ? 0u : 1u) << modelNumber;
    device->close();
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

TEST_F(StartupTest, ThreadsNamingANewChannelAtOnceGetOneTransport) {
  start(kSomeRealModel);
  // A fresh number each time, so the race for the first use is run eight times.
  for (int channelNumber = 0xD0; channelNumber < 0xD8; ++channelNumber) {
    Quen50AppTransport* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot and is joined before the slots are compared, so they need no
    // lock.
    for (auto& slot : seen) threads.emplace_back([&, channelNumber] { slot = device->channel(channelNumber); });
    for (std::thread& thread : threads) thread.join();
    for (Quen50AppTransport* one : seen) EXPECT_EQ(one, seen[0]) << channelNumber;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
