/*
 * Drives the clock query and the cliche printing against a simulated register, taking the clock
 * through a good answer, a fault and an answer without fields in turn.
 */
#include <gtest/gtest.h>

#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using DateTimeTest = Rig;

TEST_F(DateTimeTest, ClockTextIsReadAsUtcAndAFaultIsZeroOnlyWhenTolerated) {
  start();
  EXPECT_EQ(device->doGetDateTime(false), 1768473000);  // 2026-01-15 10:30:00 UTC
  model.with([](P5Sim::RegisterState& state) { state.clock.faulty = true; });
  EXPECT_EQ(device->doGetDateTime(true), 0);
  EXPECT_EQ(errorOf([&] { device->doGetDateTime(false); }), 179);
  // Tolerance covers the clock fault alone: the refusal of an answer without fields is rethrown.
  layer.answer(kFiscal, "A1", {});
  EXPECT_EQ(errorOf([&] { device->doGetDateTime(true); }), 5);
}

TEST_F(DateTimeTest, ClichePartIsPrintedByNumber) {
  start();
  device->doPrintCliche(1);
  device->doPrintCliche(2);
  EXPECT_EQ(model.state().clichePartsPrinted, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
