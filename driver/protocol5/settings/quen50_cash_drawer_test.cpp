/*
 * Checks the cash drawer and the beeper on both paths: commands to a simulated register, and GPIO
 * lines on two host terminals, for which plain files in a temporary folder stand in. Each test
 * starts a device under a chosen terminal name and model number, since the two together decide the
 * path. Pauses are recorded instead of slept, so their length and number can be checked without
 * waiting.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/host_terminals.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// Lives outside the fixture because the pause hook is a free function. SetUp empties it, and a
// test that loops over cases must empty it again itself.
std::vector<int> drawerPauses;
void recordDrawerPause(int milliseconds) { drawerPauses.push_back(milliseconds); }

class CashDrawerTest : public Rig {
 protected:
  // The host terminal names are replaced globally with made-up ones, so TearDown has to reset them
  // or later tests would see them.
  void SetUp() override {
    Rig::SetUp();
    drawerPauses.clear();
    setHostTerminalNames({{{"term-a"}, {"term-b"}, {"term-c"}, {"term-d"}, {"term-e"}, {"term-f"}}});
    gpio = home / "gpio";
    std::filesystem::create_directories(gpio);
  }
  void TearDown() override {
    resetHostTerminalNames();
    Rig::TearDown();
  }
  // The terminal name and the settings go in before the start, the GPIO folder and the pause
  // recorder afterwards. Clearing the commands comes last, so a test doesn't count those sent
  // while starting.
  void startOn(const std::string& terminal, int modelNumber, bool invert = false) {
    platform.fake->properties["ro.product.device"] = terminal;
    Settings settings;
    settings.InvertCashDrawerStatus = invert;
    start(modelNumber, settings);
    device->setGpioFolder(gpio.string());
    device->setSleep(recordDrawerPause);
    layer.clearCommands();
  }
  // A missing file reads as an empty string. Values written one after another through the same
  // stream appear side by side, which lets a test see their order.
  std::string gpioFile(const char* name) const {
    std::ifstream file(gpio / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // With no value the parameter is left out altogether, which exercises the driver's default of 0.
  void openDrawer(std::optional<int> onTime) {
    Utils::Properties in, out, user;
    if (onTime) in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_DRAWER_ON_TIMEOUT, *onTime));
    device->openDrawer(in, out, user);
    in.reset();
  }

  std::filesystem::path gpio;
};

TEST_F(CashDrawerTest, RegisterOpensTheDrawerWithTheOnTime) {
  startOn("desktop", kSomeRealModel);
  openDrawer(std::nullopt);
  openDrawer(200);
  const auto sent = layer.commands(kFiscal);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, "q2");
  EXPECT_EQ(sent[0].text(0), "0");
  EXPECT_EQ(sent[0].text(1), "0");
  EXPECT_EQ(sent[1].text(1), "200");
  EXPECT_EQ(model.state().print.drawerOnTimes, (std::vector<int>{0, 200}));
  // On this path the register times the pulse itself, so the driver makes no pause.
  EXPECT_TRUE(drawerPauses.empty());
}

TEST_F(CashDrawerTest, DrawerStateFromTheRegisterAndItsInversion) {
  struct Case {
    std::vector<P5Sim::Bytes> answer;
    bool invert;
    bool opened;
  };
  // Only the exact answer "1" means open: "01" and an empty answer both count as closed. The
  // inversion setting is applied after that, so "0" then reads as open.
  const Case cases[] = {
      {{P5Sim::bytesOf("1")}, false, true},   {{P5Sim::bytesOf("0")}, false, false},
      {{P5Sim::bytesOf("01")}, false, false}, {{}, false, false},
      {{P5Sim::bytesOf("1")}, true, false},   {{P5Sim::bytesOf("0")}, true, true},
  };
  for (const Case& c : cases) {
    startOn("desktop", kSomeRealModel, c.invert);
    layer.answer(kFiscal, "q1", c.answer, P5Sim::Times::once());
    EXPECT_EQ(device->isDrawerOpened(), c.opened);
    device->close();
  }
}

TEST_F(CashDrawerTest, HostTerminalDrawerPulsesItsGpioLines) {
  struct Case {
    const char* terminal;
    int model;
    bool gpio;
  };
  // Name and model must match: term-b goes with 90 and term-c with 91. Swapped pairs, or a
  // matching model on another host, use the register.
  const Case cases[] = {
      {"term-b", 90, true}, {"term-c", 91, true}, {"term-b", 91, false}, {"term-c", 90, false}, {"desktop", 90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + std::to_string(c.model));
    // The folder is rebuilt for each case, or lines left by an earlier one would defeat the check
    // that no file was created.
    std::filesystem::remove_all(gpio);
    std::filesystem::create_directories(gpio);
    drawerPauses.clear();
    startOn(c.terminal, c.model);
    openDrawer(500);
    if (c.gpio) {
      EXPECT_TRUE(layer.commands(kFiscal).empty());
      // "10" is power switched on and later off; "01" is the open line pulled to 0 and released to
      // 1. The pulse lasts 100 ms and power stays on for another 300, whatever on-time was asked
      // for, here 500.
      EXPECT_EQ(gpioFile("cash_box_power_en"), "10");
      EXPECT_EQ(gpioFile("cash_box_open"), "01");
      EXPECT_EQ(drawerPauses, (std::vector<int>{100, 300}));
    } else {
      EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"q2"}));
      EXPECT_FALSE(std::filesystem::exists(gpio / "cash_box_open"));
    }
    device->close();
  }
}

TEST_F(CashDrawerTest, HostTerminalDrawerStateFromItsStateLine) {
  startOn("term-b", 90);
  EXPECT_TRUE(device->isDrawerOpened());  // no state line: counted as open
  // The temporary stream closes at the end of the statement, so the value is on disk before the
  // driver reads it. The driver looks at the first character alone, so the newline does no harm.
  std::ofstream(gpio / "cash_box_state") << "0\n";
  EXPECT_FALSE(device->isDrawerOpened());
  std::ofstream(gpio / "cash_box_state") << "1\n";
  EXPECT_TRUE(device->isDrawerOpened());
  EXPECT_TRUE(layer.commands(kFiscal).empty());
  device->close();
  startOn("term-b", 90, true);
  // The state line still holds 1 from before the restart, and the inversion turns open into
  // closed.
  EXPECT_FALSE(device->isDrawerOpened());
  // A GPIO folder that cannot be written is no error.
  device->setGpioFolder((gpio / "missing").string());
  EXPECT_NO_THROW(openDrawer(0));
}

TEST_F(CashDrawerTest, BeepWaitsForTheToneAfterTheCommand) {
  startOn("desktop", kSomeRealModel);
  Utils::Properties in, out, user;
  device->beep(in, out, user);
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_FREQUENCY, 1000));
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_DURATION, 30));
  device->beep(in, out, user);
  in.reset();
  // The first beep has no parameters and falls back to 440 and 100.
  EXPECT_EQ(model.state().print.beeps, (std::vector<std::pair<int, int>>{{440, 100}, {1000, 30}}));
  EXPECT_EQ(drawerPauses, (std::vector<int>{100, 30}));
  layer.refuse(kFiscal, "q3", P5Sim::WireCode::of(P5Sim::ResultCode::kInvalidFormat));
  // The refusal is thrown before the pause is reached, so the count of pauses below stays at 2.
  EXPECT_NE(errorOf([&] { device->doBeep(440, 50); }), 0);
  EXPECT_EQ(drawerPauses.size(), 2u);  // no wait after a refused tone
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
