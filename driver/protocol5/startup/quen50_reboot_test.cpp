/*
 * Drives both restarts against a simulated register and checks the field sent, the pauses, the
 * rate finally kept and whether the link is marked for reinitialisation. Each test starts a model
 * or a host terminal, adjusts how the register comes back, and shortens or widens the reconnect
 * window where the outcome depends on it.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/params/property.h"
#include "driver/protocol5/startup/firmware_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::FirmwareTest {
namespace {

class RebootTest : public Rig {
 protected:
  // Releases the properties added by input(), even when a failed ASSERT leaves the test early.
  ~RebootTest() override { in.reset(); }
  void input(int id, bool value) { in.append(std::make_unique<Utils::BoolProperty>(id, value)); }
  std::vector<std::vector<P5Sim::Bytes>> restarts() { return loading().restarts; }
  // The register restarts and listens at another rate.
  void comesBackAt(int rate) {
    // The command is acknowledged first; only the exchanges after it need the new rate.
    layer.onCommand(P5Sim::kSystemChannel, "+!", [this, rate](const P5Sim::Command&) {
      serial->answerOnlyAt(rate);
      return P5Sim::Reply::ok();
    });
  }
  Utils::Properties in, out, user;
};

TEST_F(RebootTest, RestartOfAStandAloneRegisterPausesAndMarksTheLink) {
  struct Case {
    int model;
    std::optional<bool> printReport;
    const char* field;
    std::vector<int> pauses;
  };
  // The third column is the inverted report flag: an absent or true parameter gives "0", false
  // gives "1". Model 82 records two pauses because the extra settling time is a separate one.
  const Case cases[] = {
      {69, std::nullopt, "0", {3}},
      {69, true, "0", {3}},
      {69, false, "1", {3}},
      {82, std::nullopt, "0", {3, 3}},  // restarts slowly
  };
  for (const Case& c : cases) {
    startModel(c.model);
    in.reset();
    if (c.printReport) input(LIBPLIX_PARAM_PRINT_REPORT, *c.printReport);
    ASSERT_EQ(QueryTest::errorOf([&] { device->reboot(in, out, user); }), 0) << c.model;
    // Guards the back() below, which is undefined on an empty list.
    ASSERT_FALSE(restarts().empty());
    EXPECT_EQ(restarts().back(), std::vector<P5Sim::Bytes>{P5Sim::bytesOf(c.field)}) << c.model;
    EXPECT_EQ(recordedPauses(), c.pauses) << c.model;
    EXPECT_TRUE(device->transport()->isReinitNeeded());
    device->close();
  }
}

TEST_F(RebootTest, HostTerminalIsWaitedForThroughTheRates) {
  startHostTerminal(94, "term-f", 9600);
  // The port starts at 9600 and the register returns at 57600, so the search must get past rates
  // that do not answer and store the one that does.
  comesBackAt(57600);
  ASSERT_EQ(QueryTest::errorOf([&] { device->reboot(in, out, user); }), 0);
  EXPECT_EQ(device->settings().BaudRate, 57600);
  EXPECT_FALSE(device->transport()->isReinitNeeded());

  // Not waiting: only the mark.
  events.clear();
  input(LIBPLIX_PARAM_WAIT_FOR_REBOOT, false);
  ASSERT_EQ(QueryTest::errorOf([&] { device->reboot(in, out, user); }), 0);
  // The port was neither closed, reopened nor given another rate.
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(device->transport()->isReinitNeeded());
}

TEST_F(RebootTest, ARegisterThatStaysAwayIsNoFailureOfTheRestart) {
  startHostTerminal(94, "term-f", 115200);
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    // Set after scaling, so it is the full 150 ms and the search gives up quickly.
    t.rebootReconnectWindow = 150;
    return t;
  }());
  comesBackAt(1200);
  // Zero is expected although the register moved to 1200: the restart itself was carried out.
  EXPECT_EQ(QueryTest::errorOf([&] { device->reboot(in, out, user); }), 0);
}

TEST_F(RebootTest, SilentRestartWaitsForTheRegister) {
  startModel();
  // The register is away for 50 ms, so early attempts may fail and the wait has to retry.
  withLoading([](P5Sim::FirmwareLoading& l) { l.restartDelayMs = 50; });
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    t.rebootReconnectWindow = 30000;  // generous: the wait ends once the register answers
    return t;
  }());
  ASSERT_EQ(QueryTest::errorOf([&] { device->doRebootWithWait(); }), 0);
  EXPECT_EQ(restarts().back(), std::vector<P5Sim::Bytes>{P5Sim::bytesOf("1")});
  EXPECT_EQ(model.state().startup.restarts, 1);
  // Unlike the search in reboot(), a successful silent wait still leaves the link marked.
  EXPECT_TRUE(device->transport()->isReinitNeeded());
}

TEST_F(RebootTest, SilentRestartFailsWhenTheRegisterStaysAway) {
  startModel();
  // The register stays away for 60000 ms against a 150 ms window, so it cannot return in time.
  withLoading([](P5Sim::FirmwareLoading& l) { l.restartDelayMs = 60000; });
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    t.rebootReconnectWindow = 150;
    return t;
  }());
  // Caught by hand because the description is checked along with the code.
  try {
    device->doRebootWithWait();
    ADD_FAILURE() << "the restart should fail";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), LIBPLIX_ERROR_NO_CONNECTION);
    EXPECT_EQ(error.description(), L"Не удалось восстановить связь с ККТ после перезагрузки");
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::FirmwareTest
