// The repairs of a refused command, against the simulated register: which
// commands each sends, and that a register refusing every time ends in an
// error rather than a loop.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;
using QueryTest::kFiscal;
using Codes = std::vector<std::string>;

// This code has no fixed error number: the tests below get 179, 81, 12 or 175 from it, depending
// on the register's status and the command.
constexpr uint16_t kSeeStatus = 0x6131;
constexpr uint16_t kNoOperator = 0x6132;   // error 172
constexpr uint16_t kClockFailed = 0x3136;  // error 179
// The number 26 does not hold for a login: when B1 is refused with this code, the expected error
// is 196.
constexpr uint16_t kBadFormat = 0x4232;    // error 26

class ProcessErrorTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start(QueryTest::kSomeRealModel);
    // Start-up sends commands of its own, which would otherwise appear in the exact lists compared
    // below.
    layer.clearCommands();
  }
  // By default the refusal stays in force for every later sending of the code, which is what
  // exposes an endless repair.
  void refuse(const std::string& code, uint16_t result, P5Sim::Times times = P5Sim::Times::always()) {
    layer.refuse(kFiscal, code, P5Sim::WireCode::of(result), times);
  }
  // Returns 0 when nothing is thrown. The code must have at least two characters, as both are
  // indexed.
  int ask(const std::string& code, int flags = 0, const Fields& fields = {}) {
    return errorOf([&] { device->queryFiscal(code[0], code[1], fields, -1, flags); });
  }
  Codes fiscalCodes() const { return layer.codes(kFiscal); }
  Codes systemCodes() const { return layer.codes(P5Sim::kSystemChannel); }
};

TEST_F(ProcessErrorTest, StatusRefusalTakesTheLowestFatalBitThenTheClockRule) {
  refuse("bC", kSeeStatus);
  // The value is 0x0A, with two fatal bits set; the lower, 0x02, decides and gives 179.
  model.with([](P5Sim::RegisterState& state) { state.status.fatal = 0x02 | 0x08; });
  // No model's clock is set by the driver yet, so the clock rule gives up.
  EXPECT_EQ(ask("bC"), 179);
  EXPECT_EQ(fiscalCodes(), (Codes{"bC", "01"}));

  // With no fatal bit left, the command and document type decide. The refusal of bC set at the
  // start still applies, so the same command gives 81 here and 12 once a document of type 1 is
  // open.
  model.with([](P5Sim::RegisterState& state) { state.status.fatal = 0; });
  EXPECT_EQ(ask("bC"), 81);
  model.with([](P5Sim::RegisterState& state) { state.status.documentType = 1; });
  EXPECT_EQ(ask("bC"), 12);
  refuse("a1", kSeeStatus);
  model.with([](P5Sim::RegisterState& state) { state.status.documentType = 0x0105; });
  EXPECT_EQ(ask("a1"), 175);
}

TEST_F(ProcessErrorTest, IgnoredDeviceErrorsReadNoStatusAndRepairNothing) {
  for (uint16_t code : {kSeeStatus, kNoOperator, kClockFailed}) {
    SCOPED_TRACE(code);
    layer.clearCommands();
    refuse("bC", code);
    Fields answer;
    EXPECT_EQ(errorOf([&] { answer = device->queryFiscal('b', 'C', {}, -1, ExchangeFlag::kIgnoreDeviceErrors); }), 0);
    EXPECT_TRUE(answer.empty());
    // A status read would add "01" to this list and a login "B1", so a lone bC rules out both.
    EXPECT_EQ(fiscalCodes(), (Codes{"bC"}));
  }
}

TEST_F(ProcessErrorTest, ClockFailureIsRaisedWithoutRepeatingTheCommand) {
  refuse("bC", kClockFailed);
  refuse("A2", kClockFailed);
  struct Case {
    const char* code;
    int flags;
    Fields fields;
  };
  // Three different exits of repairClock end in the same error: the first case fails in syncTime,
  // the second is stopped by its flag, and the third is itself setting the clock.
  const Case cases[] = {
      {"bC", 0, {}},
      {"bC", ExchangeFlag::kNoClockSync, {}},
      {"A2", 0, {Utils::CmdBuf::fromString(std::string("010126"))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    layer.clearCommands();
    EXPECT_EQ(ask(c.code, c.flags, c.fields), 179);
    EXPECT_EQ(fiscalCodes(), (Codes{c.code}));
  }
}

TEST_F(ProcessErrorTest, MissingOperatorIsLoggedInFromTheDriverSettingsAndTheCommandRepeated) {
  // The setting numbers must match the two operator constants of the repair code.
  device->driverSettings().writeJsonSetting(182, Json::Value("СИС. АДМИНИСТРАТОР"));
  device->driverSettings().writeJsonSetting(183, Json::Value("500100732259"));
  // Refused once only, so the repeat after the login succeeds; a lasting refusal would end in 172.
  refuse("21", kNoOperator, P5Sim::Times::once());
  Fields answer;
  EXPECT_EQ(errorOf([&] { answer = device->queryFiscal('2', '1'); }), 0);
  EXPECT_FALSE(answer.empty());
  // Refused command, status read, login, repeat. The system channel is listed separately, so these
  // two checks do not fix where "!a" falls among them.
  EXPECT_EQ(fiscalCodes(), (Codes{"21", "01", "B1", "21"}));
  EXPECT_EQ(systemCodes(), (Codes{"!a"}));
  // The name is compared as Cp866 bytes because that is how the register is expected to hold it;
  // the number is plain digits and needs no conversion.
  const auto name = Utils::CmdBuf::fromString(std::wstring(L"СИС. АДМИНИСТРАТОР"), Utils::Encodings::Cp866);
  const P5Sim::CashierRecord cashier = model.state().cashier;
  EXPECT_EQ(cashier.name, name.buffer());
  EXPECT_EQ(std::string(cashier.vatin.begin(), cashier.vatin.end()), "500100732259");
}

TEST_F(ProcessErrorTest, RegisterRefusingEveryTimeEndsInAnErrorAfterOneRepair) {
  struct Case {
    const char* name;
    // Each pair is a command code and the result it is refused with for the whole case.
    std::vector<std::pair<const char*, uint16_t>> refusals;
    int expected;
    Codes sent;
  };
  const Case cases[] = {
      // The repeated command is refused again: its own error, no second login.
      {"command", {{"bC", kNoOperator}}, 172, {"bC", "01", "B1", "bC"}},
      // The login refused inside the repair ends it with the login's error.
      {"login", {{"bC", kNoOperator}, {"B1", kNoOperator}}, 172, {"bC", "01", "B1"}},
      {"login format", {{"bC", kNoOperator}, {"B1", kBadFormat}}, 196, {"bC", "01", "B1"}},
      {"status", {{"bC", kNoOperator}, {"01", kNoOperator}}, 172, {"bC", "01"}},
      // The status read for a refusal is itself refused for its status.
      {"status loop", {{"bC", kSeeStatus}, {"01", kSeeStatus}}, 12, {"bC", "01"}},
      {"status clock", {{"bC", kSeeStatus}, {"01", kClockFailed}}, 179, {"bC", "01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer.clearCommands();
    // Refusals outlast a case, so they are cleared before the new ones are set; the B1 refusal of
    // "login" would otherwise spoil the cases after it.
    for (const char* code : {"bC", "B1", "01"}) layer.clear(kFiscal, code);
    for (const auto& [code, result] : c.refusals) refuse(code, result);
    EXPECT_EQ(ask("bC"), c.expected);
    // The exact list is the proof that nothing loops: a second repair would add another B1 or 01
    // even if the final error were the same.
    EXPECT_EQ(fiscalCodes(), c.sent);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
