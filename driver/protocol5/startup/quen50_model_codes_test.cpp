/*
 * Checks how a register's device code becomes a model id, and how that model together with the
 * host's name decides the special cases. The code table is tested directly, also from several
 * threads at once. The predicates are asked on a started device, with made-up host names and a
 * faked product property in place of the real host.
 */
#include "driver/protocol5/startup/quen50_model_codes.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/host_terminals.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

TEST(ModelCodesTest, KnownCodesNameTheirModelAndOthersNone) {
  struct Case {
    int code;
    int model;
  };
  // 58 lies between supported codes but is not one itself, and 100 is just past the highest. 0
  // means "no model", so the unknown code 0 gives it as well.
  const Case cases[] = {{57, 57}, {48, 48}, {99, 99}, {69, 69}, {58, 0}, {0, 0}, {-57, 0}, {500, 0}, {100, 0}};
  for (const Case& c : cases) EXPECT_EQ(modelFromDeviceCode(c.code), c.model) << c.code;
}

TEST(ModelCodesTest, ConcurrentFirstUseBuildsOneMap) {
  std::vector<std::thread> threads;
  // Sized before the threads start and filled with -1: each thread writes only its own element,
  // and an answer never written would show.
  std::vector<int> answers(8, -1);
  for (size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&answers, i] { answers[i] = modelFromDeviceCode(93); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(answers, std::vector<int>(8, 93));
  // Has to follow the list in deviceCodes(): adding or removing a code there changes this number.
  EXPECT_EQ(knownDeviceCodeCount(), 32);
}

class ModelPredicatesTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    setHostTerminalNames({{{"term-a"}, {"term-b"}, {"term-c"}, {"term-d"}, {"term-e"}, {"term-f"}}});
  }
  void TearDown() override {
    // The names are set outside the device, so without the reset they would stay for later tests.
    resetHostTerminalNames();
    Rig::TearDown();
  }
};

TEST_F(ModelPredicatesTest, EachAsksItsHostOnlyForItsOwnRealModel) {
  struct Case {
    const char* host;
    int model;
    bool a, b, c, f, m93, m48;
  };
  // Host and model must both match: term-b is a match with 90 but not with 91. Models 93 and 48
  // are recognised on any host, as 48 on term-b shows.
  const Case cases[] = {
      {"term-a", 86, true, false, false, false, false, false},
      {"term-b", 90, false, true, false, false, false, false},
      {"term-b", 91, false, false, false, false, false, false},
      {"term-c", 91, false, false, true, false, false, false},
      {"term-f", 94, false, false, false, true, false, false},
      {"desktop", 90, false, false, false, false, false, false},
      {"desktop", 93, false, false, false, false, true, false},
      {"term-b", 48, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    platform.fake->properties["ro.product.device"] = c.host;
    start(c.model);
    EXPECT_EQ(device->isKavroTerminalA(), c.a) << c.host << " " << c.model;
    EXPECT_EQ(device->isKavroTerminalB(), c.b) << c.host << " " << c.model;
    EXPECT_EQ(device->isKavroTerminalC(), c.c) << c.host << " " << c.model;
    EXPECT_EQ(device->isHostTerminalF(), c.f) << c.host << " " << c.model;
    EXPECT_EQ(device->isModel93(), c.m93) << c.model;
    EXPECT_EQ(device->isModel48(), c.m48) << c.model;
    device->close();
  }
  // The register's own code decides, not the model the handle was opened with.
  platform.fake->properties["ro.product.device"] = "term-b";
  start(90);
  model.with([](P5Sim::RegisterState& s) { s.startup.deviceCode = 57; });
  device->init(90, device->transport()->port(), nullptr, nullptr);
  EXPECT_FALSE(device->isKavroTerminalB());
  EXPECT_EQ(device->getDeviceModel(), 57);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
