/*
 * Checks how the device behaves with no validation engine, and which engine it picks from its
 * settings. The first test uses a device that was never initialised; the others run against a
 * simulated register whose answers are set beforehand. Answers for the storage engine have to be
 * in place before the device starts, because the engine is chosen during start-up. Failed changes
 * of engine are checked by comparing the engine's address before and after.
 */
#include <memory>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/params/property.h"
#include "driver/protocol5/marking/device_marking_impl.h"
#include "driver/protocol5/marking/driver_marking_impl.h"
#include "driver/protocol5/marking/marking_test_rig.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen::MarkingTest {
namespace {

MarkingTable tableWithOneCode() {
  MarkingTable table;
  MarkingCode code;
  code.code = Utils::CmdBuf::fromString(std::string("0104604060006000"));
  table.append(code);
  // The code has to be appended first, since accepting works on the code just added; the table
  // then counts one.
  table.accept(15);
  return table;
}

TEST(MarkingWithoutEngineTest, OperationsRefuseAndClearingOnlyEmptiesTheTable) {
  // Without init no engine is ever created, so operations that need one fail in markingEngine().
  Quen50FiscalPrinter device(nullptr, Settings(), tableWithOneCode());
  Utils::Properties in, out, user;
  in.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_MARKING_CODE, L"abc"));
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_MARKING_CODE_STATUS, 1));
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_MARKING_PROCESSING_MODE, 0));
  using Operation =
      void (Quen50FiscalPrinter::*)(const Utils::Properties&, Utils::Properties&, const Utils::Properties&);
  // (The check itself asks the handle first, which this bare device has not.)
  const Operation kOperations[] = {
      &Quen50FiscalPrinter::cancelMarkingCodeValidation, &Quen50FiscalPrinter::checkMarkingCodeValidationsReady,
      &Quen50FiscalPrinter::pingMarkingServer, &Quen50FiscalPrinter::getMarkingServerStatus};
  for (Operation operation : kOperations) {
    try {
      (device.*operation)(in, out, user);
      ADD_FAILURE() << "no error";
    } catch (const Utils::Exception& e) {
      // Error 11 with an empty description is what markingEngine() throws when there is no engine.
      EXPECT_EQ(e.code(), 11);
      EXPECT_EQ(e.description(), L"");
    }
  }
  // With no engine there is nothing to wait for, so this query answers true, while the operation
  // of a similar name in the list above throws.
  EXPECT_TRUE(device.checkMarkingValidationsReady());
  device.endMarkingValidations();
  EXPECT_EQ(device.markingTable().count(), 1);
  // With no engine to ask first, clearing goes straight to the table, so the count falls from 1 to
  // 0.
  device.clearMarkingCodeValidationResult(in, out, user);
  EXPECT_EQ(device.markingTable().count(), 0);
  in.reset();
  out.reset();
}

class EngineChoiceTest : public MarkingRig {
 protected:
  // A device whose settings ask for the storage's own checks.
  Quen50FiscalPrinter& startValidatingWithStorage() {
    Settings settings;
    // The setting goes in through the constructor, so it is already known when init chooses the
    // engine.
    settings.ValidateMarksWithFnmOnly = true;
    rig.device = std::make_unique<Quen50FiscalPrinter>(nullptr, settings, MarkingTable());
    rig.device->transport()->setTimings(Quen50Timings::scaled(50));
    auto port = std::make_unique<P5Sim::SimPort>(rig.reg, true);
    port->open();
    rig.device->init(57, port.release(), nullptr, nullptr);
    return *rig.device;
  }
  void serverGroup(size_t fieldCount) {
    std::vector<Bytes> fields(fieldCount, P5Sim::bytesOf("0"));
    // The engine needs the host in field 4 and the port in field 5, so 6 fields are the fewest it
    // accepts and 5 leave the port out.
    if (fieldCount > 4) fields[4] = P5Sim::bytesOf("127.0.0.1");
    if (fieldCount > 5) fields[5] = P5Sim::bytesOf("5555");
    rig.layer.answer(P5Sim::kSystemChannel, ")C", fields);
  }
};

TEST_F(EngineChoiceTest, RegisterEngineNeedsNoExchange) {
  Quen50FiscalPrinter& device = start();
  // Drops the start-up traffic, so the empty lists below speak for reinitMarkingProc alone.
  rig.layer.clearCommands();
  device.reinitMarkingProc();
  EXPECT_NE(dynamic_cast<DeviceMarkingImpl*>(device.markingImpl()), nullptr);
  EXPECT_TRUE(rig.layer.commands(P5Sim::kSystemChannel).empty());
  EXPECT_TRUE(rig.layer.commands(P5Sim::kFiscalChannel).empty());
}

TEST_F(EngineChoiceTest, StorageEngineTakesTheServerGroupAndAFailureKeepsTheOldEngine) {
  serverGroup(7);
  exchangeGroup({"2", "1", "1", "1", "0"});
  Quen50FiscalPrinter& device = startValidatingWithStorage();
  auto* engine = dynamic_cast<DriverMarkingImpl*>(device.markingImpl());
  ASSERT_NE(engine, nullptr);
  // The first field of the exchange group is the retry count; 2 differs from the default 0, so it
  // must have come from the register.
  EXPECT_EQ(engine->exchangeSettings().retries, 2);

  serverGroup(5);
  try {
    device.reinitMarkingProc();
    ADD_FAILURE() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), LIBPLIX_ERROR_OPERATION_DENIED_IN_CURRENT_FFD);
  }
  // The same address means the old engine was not replaced by the failed attempt.
  EXPECT_EQ(device.markingImpl(), engine);

  // Six fields get past the server check, so this failure comes from the later status command
  // 0x30.
  serverGroup(6);
  rig.model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.errors[0x30] = 0x3432; });
  EXPECT_THROW(device.reinitMarkingProc(), Utils::Exception);
  EXPECT_EQ(device.markingImpl(), engine);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::MarkingTest
