// Opening a protocol-5 register through the C interface runs its whole
// start-up: the automatic model's round, the steps that end the open with
// their error and those only logged; then the service operations and raw
// commands of an opened register.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/result_codes.h"

namespace {

// What a test sets through model.with() or layer.refuse() before libplix_open() is what the
// start-up meets. The outcome is then read from two sides: from the handle through the C calls,
// and from the simulated register through model.state().
class StartupThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  size_t sent(const std::string& code) const {
    const std::vector<std::string> codes = layer.codes(P5Sim::kFiscalChannel);
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
  }
};

TEST_F(StartupThroughCInterface, AutomaticModelOpensAsTheModelTheRegisterNames) {
  model.with([](P5Sim::RegisterState& s) {
    s.startup.deviceCode = 57;
    // One zero answer costs the round a second read of the version. The count checked below is
    // therefore at least 2 + 1 = 3, and the lower bound leaves the start of model 57 free to read
    // it more than once.
    s.startup.zeroCodeAnswers = 1;
  });
  // The settings carry 500 and not 57, so the model can only come from the register's own answer.
  configure(500);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(libplix_is_opened(handle), 1);
  // The round's two reads, then the start of model 57.
  EXPECT_GE(model.state().startup.versionReads, 3);
}

TEST_F(StartupThroughCInterface, RegisterOfAnUnknownModelDoesNotOpen) {
  // 58 is absent from modelCodes() in the settings catalogue, whose list goes from 57 straight to
  // 61.
  model.with([](P5Sim::RegisterState& s) { s.startup.deviceCode = 58; });
  configure(500);
  EXPECT_NE(libplix_open(handle), 0);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_ECR_MODEL_NOT_SUPPORTED);
  EXPECT_EQ(errorText(), L"Данная модель ККТ не поддерживается");
  EXPECT_EQ(libplix_is_opened(handle), 0);
}

TEST_F(StartupThroughCInterface, EssentialStepFailureIsTheOpensError) {
  // The refusal has to be in place before the open, since command 21 is sent by the start-up
  // itself. The specific code and text expected below show that the open hands on the register's
  // own error instead of a general failure.
  layer.refuse(P5Sim::kFiscalChannel, "21", P5Sim::WireCode::of(P5Sim::ResultCode::kClockFault));
  configure(69);
  EXPECT_NE(libplix_open(handle), 0);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_RTC_FAULT);
  EXPECT_EQ(errorText(), L"Сбой часов");
  EXPECT_EQ(libplix_is_opened(handle), 0);
}

TEST_F(StartupThroughCInterface, ToleratedStepsFailAndTheRegisterStillOpens) {
  // The system channel's code is given as two raw bytes, while the fiscal channel's codes below
  // are two text digits.
  const std::string info("\x22\x31");
  // All three refusals act in the same open, so one tolerated failure must not turn the next one
  // into a fatal one.
  layer.refuse(P5Sim::kSystemChannel, info, P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  layer.refuse(P5Sim::kFiscalChannel, "01", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  layer.refuse(P5Sim::kFiscalChannel, "23", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  configure(69);
  EXPECT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(libplix_is_opened(handle), 1);
}

TEST_F(StartupThroughCInterface, ServiceOperationsReachTheRegister) {
  configure(69);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  // The simulated register goes on answering after the power-off, which is why the other
  // operations can follow on the same open handle.
  EXPECT_EQ(libplix_device_poweroff(handle), 0) << errorText();
  EXPECT_EQ(libplix_init_mgm(handle), 0) << errorText();
  libplix_set_param_datetime(handle, LIBPLIX_PARAM_DATE_TIME, 2026, 1, 15, 10, 30, 0);
  EXPECT_EQ(libplix_write_date_time(handle), 0) << errorText();
  const P5Sim::StartupCommands startup = model.state().startup;
  EXPECT_EQ(startup.powerOffs.size(), 1u);
  EXPECT_EQ(startup.mgmInits, 1);
  // The order is day, month, two-digit year, hour, minute, second: 15 January 2026, 10:30:00 gives
  // 15 01 26 10 30 00. Comparing the whole vector also demands that the clock was set exactly
  // once.
  EXPECT_EQ(startup.clockSets, std::vector<std::string>{"150126103000"});

  libplix_set_param_str(handle, LIBPLIX_PARAM_SERIAL_NUMBER, L"0010610000999");
  // Three groups where a MAC address has six: the call ends with its error before an
  // initialisation reaches the register.
  libplix_set_param_str(handle, LIBPLIX_PARAM_MAC_ADDRESS, L"00:11:22");
  EXPECT_EQ(libplix_init_device(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_MAC_ADDRESS);
  EXPECT_TRUE(model.state().startup.initialisations.empty());
}

TEST_F(StartupThroughCInterface, RawCommandAnswersInTextModeAlsoWhenRefused) {
  configure(69);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  // The leading # selects text mode, and the digits after it are the command's code, the same one
  // that refuse() names below.
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMAND_BUFFER, L"#21");
  ASSERT_EQ(libplix_run_command(handle), 0) << errorText();
  std::vector<wchar_t> answer(128);
  libplix_get_param_str(handle, LIBPLIX_PARAM_ANSWER_BUFFER, answer.data(), static_cast<int>(answer.size()));
  // The answer starts with the two-digit result, 00 for success. With an empty answer substr(0, 2)
  // yields an empty string, so the check fails without throwing.
  EXPECT_EQ(std::wstring(answer.data()).substr(0, 2), L"00");

  layer.refuse(P5Sim::kFiscalChannel, "21", P5Sim::WireCode::of(P5Sim::ResultCode::kClockFault));
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMAND_BUFFER, L"#21");
  EXPECT_EQ(libplix_run_command(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_RTC_FAULT);
  // Without the wipe, the text of the first answer could satisfy the check for a non-empty answer
  // after the refusal.
  std::fill(answer.begin(), answer.end(), L'\0');
  libplix_get_param_str(handle, LIBPLIX_PARAM_ANSWER_BUFFER, answer.data(), static_cast<int>(answer.size()));
  EXPECT_FALSE(std::wstring(answer.data()).empty());

  // A prefix with no code behind it is a format error, distinct from the register's refusal above.
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMAND_BUFFER, L"#");
  EXPECT_EQ(libplix_run_command(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_COMMAND_FORMAT);
}

TEST_F(StartupThroughCInterface, BluetoothRemovalWaitsForTheRegister) {
  // Two polls find the state 1 and the third finds the removal over, hence 2 + 1 = 3 polls after a
  // single start.
  model.with([](P5Sim::RegisterState& s) { s.startup.removalStates = {"1", "1"}; });
  configure(69);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(libplix_bluetooth_remove_paired_devices(handle), 0) << errorText();
  EXPECT_EQ(model.state().startup.removalStarts, 1);
  EXPECT_EQ(model.state().startup.removalPolls, 3);
}

}  // namespace

namespace {

// The routine clock rule before a shift opens: a register clock too far
// from the computer's stops the opening with 218.
TEST_F(StartupThroughCInterface, ShiftDoesNotOpenWhenTheClockCannotBeSynchronised) {
  model.with([](P5Sim::RegisterState& s) {
    s.startup.followHostClock = true;
    // Against the threshold of 15 in the settings, 3600 has to lie outside and the later 60
    // inside, so the offset and the threshold are not counted in the same unit.
    s.startup.clockOffset = 3600;
  });
  const std::wstring settings = L"{\"Model\":69,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                std::to_wstring(port) + L",\"AutoTimeSync\":true,\"AutoTimeSyncTime\":15}";
  model.with([](P5Sim::RegisterState& s) { s.startup.deviceCode = 69; });
  ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
  // The wrong clock does not stop the register from opening; the rule takes effect only when the
  // shift is opened.
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(libplix_open_shift(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_SYNC_TIME);
  EXPECT_EQ(errorText(),
            L"Ошибка синхронизации времени (Расхождение между временем ПК и временем ККТ больше "
            L"установленного порога)");
  EXPECT_FALSE(model.state().status.shiftOpen);
  // Beyond the threshold the clock is left alone, not corrected and then reported.
  EXPECT_TRUE(model.state().startup.clockSets.empty());

  // Within the threshold the clock is set and the shift opens.
  model.with([](P5Sim::RegisterState& s) { s.startup.clockOffset = 60; });
  // The same handle tries again without reopening, so the refused attempt must leave nothing
  // behind that blocks the next one.
  EXPECT_EQ(libplix_open_shift(handle), 0) << errorText();
  EXPECT_EQ(model.state().startup.clockSets.size(), 1u);
}

}  // namespace
