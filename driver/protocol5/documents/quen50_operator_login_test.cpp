/*
 * Checks cashier registration from both ends: the "B1" command the simulated register receives,
 * and the cashier the driver remembers afterwards. Most tests go through operatorLogin() with
 * parameter lists; the failure test calls doOperatorLogin() directly, because it needs the
 * exception's description as well as its code. The name prefix lives in the driver settings, so
 * tests write it there before logging in.
 */
#include <string>

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using ::Plix10::FiscalPrinter::Testing::OwnedProperties;
using QueryTest::errorOf;
using QueryTest::kFiscal;

constexpr int kCashierNameTag = 1021;
constexpr int kCashierVatinTag = 1203;

// The command carries the name in CP866, so expected names are encoded the same way before the
// bytes are compared.
std::string cp866(const std::wstring& text) {
  const auto bytes = Utils::CmdBuf::fromString(text, Utils::Encodings::Cp866).buffer();
  return std::string(bytes.begin(), bytes.end());
}
std::string str(const P5Sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class OperatorLoginTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start(QueryTest::kSomeRealModel);
    layer.clearCommands();
  }
  int login(const OwnedProperties& in) {
    OwnedProperties out;
    OwnedProperties user;
    return errorOf([&] { device->operatorLogin(in, out, user); });
  }
};

TEST_F(OperatorLoginTest, SendsTheNameWithThePrefixOfTheDriverSetting) {
  // An absent setting and an empty one are separate cases that must both send the bare name,
  // without a leading space.
  struct Case {
    const char* prefix;  // null: setting absent
    std::wstring expectedName;
  };
  const Case cases[] = {
      {nullptr, L"Иванов И.И."},
      {"", L"Иванов И.И."},
      {"Кассир", L"Кассир Иванов И.И."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix ? c.prefix : "(absent)");
    if (c.prefix) {
      device->driverSettings().writeJsonSetting(10000, Json::Value(c.prefix));
    } else {
      // The setting outlives a case, so each case either writes it or removes it.
      device->driverSettings().removeJsonSetting(10000);
    }
    // Without this the count of one command below would include the logins of earlier cases.
    layer.clearCommands();
    OwnedProperties in;
    in.text(kCashierNameTag, L"Иванов И.И.");
    ASSERT_EQ(login(in), 0);
    const auto commands = layer.commands(kFiscal);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, "B1");
    EXPECT_EQ(str(commands[0].field(0)), cp866(c.expectedName));
    // The taxpayer number's field is sent even when there is none, and is then empty.
    EXPECT_EQ(str(commands[0].field(1)), "");
    EXPECT_EQ(device->registeredCashier().name, c.expectedName);
    EXPECT_EQ(device->registeredCashier().vatin, L"");
  }
}

TEST_F(OperatorLoginTest, SendsTheTaxpayerNumberWhenGiven) {
  OwnedProperties in;
  in.text(kCashierNameTag, L"Петров").text(kCashierVatinTag, L"500100732259");
  ASSERT_EQ(login(in), 0);
  EXPECT_EQ(str(model.state().cashier.name), cp866(L"Петров"));
  EXPECT_EQ(str(model.state().cashier.vatin), "500100732259");
  EXPECT_EQ(device->registeredCashier().vatin, L"500100732259");
}

TEST_F(OperatorLoginTest, CalculationOnlyRegistersWithoutACommand) {
  device->driverSettings().writeJsonSetting(10000, Json::Value("Ст."));
  OwnedProperties in;
  // The mode is given as 0 on purpose: its presence alone switches the command off.
  in.text(kCashierNameTag, L"Сидоров").text(kCashierVatinTag, L"7700").integer(LIBPLIX_PARAM_MODE, 0);
  ASSERT_EQ(login(in), 0);
  EXPECT_EQ(sent("B1"), 0u);
  // The prefix is applied even though nothing is sent.
  EXPECT_EQ(device->registeredCashier().name, L"Ст. Сидоров");
  EXPECT_EQ(device->registeredCashier().vatin, L"7700");
}

TEST_F(OperatorLoginTest, MissingNameIsARequiredParameterAndSendsNothing) {
  OwnedProperties in;
  in.text(kCashierVatinTag, L"7700");
  EXPECT_EQ(login(in), 8);
  EXPECT_EQ(sent("B1"), 0u);
}

TEST_F(OperatorLoginTest, FailureKeepsTheCashierAndFormatRefusalBecomesLoginError) {
  // A successful login first, so that there is a cashier for the refused ones to leave in place.
  device->doOperatorLogin(L"Первый", L"1", false);
  struct Case {
    uint16_t deviceCode;
    int expected;
  };
  const Case cases[] = {
      {0x4232, 196},  // error 26 means the register would not take the cashier
      {0x3136, 179},  // other errors pass on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceCode);
    layer.refuse(kFiscal, "B1", P5Sim::WireCode::of(c.deviceCode), P5Sim::Times::once());
    // Stays 0 if nothing is thrown, which matches neither expected code and fails the case.
    int code = 0;
    try {
      device->doOperatorLogin(L"Второй", L"2", false);
    } catch (const Utils::Exception& error) {
      code = error.code();
      if (code == 196) {
        EXPECT_EQ(error.description(), L"");
      }
    }
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(device->registeredCashier().name, L"Первый");
    EXPECT_EQ(device->registeredCashier().vatin, L"1");
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
