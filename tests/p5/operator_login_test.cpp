// The cashier's login through the shared library's C interface against the
// register model on 127.0.0.1: the name as the register receives it (with
// the prefix the driver keeps for this register), the calculation-only form,
// and a refused login.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tests/p5/model_register_fixture.h"

namespace {

using Plix10::Utils::TestBytes::hex;

constexpr int kCashierNameTag = 1021;
constexpr int kCashierVatinTag = 1203;

class OperatorLoginThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    // The driver keeps the cashier prefix in the register's own settings
    // file, named by its serial number, in the driver home's tables folder.
    const char* home = std::getenv("VKD10_HOME");
    ASSERT_NE(home, nullptr);
    const std::filesystem::path tables = std::filesystem::path(home) / "tables";
    std::filesystem::create_directories(tables);
    std::ofstream(tables / "00106100000123.json", std::ios::trunc) << "{\"10000\": \"Кассир\"}\n";
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle);
    layer.clearCommands();
  }
  std::vector<P5Sim::Command> logins() {
    std::vector<P5Sim::Command> found;
    for (const auto& command : layer.commands(P5Sim::kFiscalChannel)) {
      if (command.code == "B1") found.push_back(command);
    }
    return found;
  }
};

TEST_F(OperatorLoginThroughCInterface, TheRegisterReceivesThePrefixedNameAndTheTaxpayerNumber) {
  libplix_set_param_str(handle, kCashierNameTag, L"Петров");
  libplix_set_param_str(handle, kCashierVatinTag, L"500100732259");
  ASSERT_EQ(libplix_operator_login(handle), 0) << errorText();
  const auto sent = logins();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(hex(sent[0].field(0)), "8A A0 E1 E1 A8 E0 20 8F A5 E2 E0 AE A2");  // "Кассир Петров" in CP866
  EXPECT_EQ(sent[0].text(1), "500100732259");
  EXPECT_EQ(hex(model.state().cashier.name), hex(sent[0].field(0)));
}

TEST_F(OperatorLoginThroughCInterface, CalculationOnlySendsNothing) {
  libplix_set_param_str(handle, kCashierNameTag, L"Петров");
  libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  ASSERT_EQ(libplix_operator_login(handle), 0) << errorText();
  EXPECT_TRUE(logins().empty());
}

TEST_F(OperatorLoginThroughCInterface, RefusalsArriveAsTheHandlesError) {
  struct Case {
    uint16_t refusal;
    int error;
  };
  const Case cases[] = {
      {P5Sim::ResultCode::kInvalidFormat, LIBPLIX_ERROR_OPERATOR_LOGIN},  // a wrong format is a failed login
      {P5Sim::ResultCode::kNotSupported, LIBPLIX_ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    layer.refuse(P5Sim::kFiscalChannel, "B1", P5Sim::WireCode::of(c.refusal), P5Sim::Times::once());
    libplix_set_param_str(handle, kCashierNameTag, L"Петров");
    EXPECT_EQ(libplix_operator_login(handle), -1);
    EXPECT_EQ(libplix_error_code(handle), c.error);
    EXPECT_FALSE(errorText().empty());
  }
  // The register still takes a login afterwards.
  libplix_set_param_str(handle, kCashierNameTag, L"Петров");
  EXPECT_EQ(libplix_operator_login(handle), 0) << errorText();
}

}  // namespace

namespace {

// A command refused because no cashier is registered is carried out once
// after the driver logs in the cashier of its settings; a register that
// keeps refusing ends the call with that refusal's own error.
TEST_F(OperatorLoginThroughCInterface, NoCashierRefusalLogsInAndRepeatsOnce) {
  constexpr uint16_t kNoCashier = 0x6132;
  layer.refuse(P5Sim::kFiscalChannel, "aA", P5Sim::WireCode::of(kNoCashier), P5Sim::Times::once());
  libplix_set_param_str(handle, 1018, L"7701234567");
  ASSERT_EQ(libplix_fn_write_attributes(handle), 0) << errorText();
  const std::vector<std::string> fiscal = layer.codes(P5Sim::kFiscalChannel);
  EXPECT_EQ(fiscal, (std::vector<std::string>{"aA", "01", "B1", "aA"}));
  const std::vector<P5Sim::Command> sent = logins();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(hex(sent[0].field(0)), hex(model.state().cashier.name));
  EXPECT_FALSE(sent[0].field(0).empty());  // the settings' default cashier

  layer.clearCommands();
  layer.refuse(P5Sim::kFiscalChannel, "aA", P5Sim::WireCode::of(kNoCashier), P5Sim::Times::always());
  libplix_set_param_str(handle, 1018, L"7701234567");
  EXPECT_EQ(libplix_fn_write_attributes(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_ACTIVE_OPERATOR);
  EXPECT_EQ(layer.codes(P5Sim::kFiscalChannel), (std::vector<std::string>{"aA", "01", "B1", "aA"}));
}

}  // namespace
