// Device settings by number through the shared library's C interface
// against the register model on 127.0.0.1: the settings groups, the commit
// that a reopen reads back, the OFD switch, and the Wi-Fi password that
// never reaches a log.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/driver_home_files.h"
#include "tests/p5/model_register_fixture.h"

namespace {

class DeviceSettingsThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
    layer.clearCommands();
  }
  int writeInt(int number, unsigned value) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, number);
    libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_VALUE, value);
    return libplix_write_device_setting(handle);
  }
  int writeText(int number, const std::wstring& value) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, number);
    libplix_set_param_str(handle, LIBPLIX_PARAM_SETTING_VALUE, value.c_str());
    return libplix_write_device_setting(handle);
  }
  std::wstring readText(int number) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, number);
    EXPECT_EQ(libplix_read_device_setting(handle), 0) << number << " " << errorText().size();
    std::vector<wchar_t> text(256);
    libplix_get_param_str(handle, LIBPLIX_PARAM_SETTING_VALUE, text.data(), static_cast<int>(text.size()));
    return text.data();
  }
  static std::string everythingWritten() { return PlixTests::everythingWritten(); }
};

TEST_F(DeviceSettingsThroughCInterface, ReadWriteAndTheMissingParameters) {
  ASSERT_EQ(writeInt(37, 1), 0) << errorText();
  EXPECT_EQ(readText(37), L"1");
  EXPECT_EQ(writeInt(37, 2), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_SETTING_VALUE);
  EXPECT_EQ(libplix_write_device_setting(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  EXPECT_EQ(libplix_read_device_setting(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
}

TEST_F(DeviceSettingsThroughCInterface, CommittedValuesAreReadBackAfterAReopen) {
  ASSERT_EQ(writeText(182, L"Петров"), 0) << errorText();
  ASSERT_EQ(writeInt(37, 1), 0) << errorText();
  ASSERT_EQ(libplix_commit_settings(handle), 0) << errorText();
  ASSERT_EQ(libplix_close(handle), 0);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(readText(182), L"Петров");
  EXPECT_EQ(readText(37), L"1");
  const auto commits = model.state().settingsGroups.commits;
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_EQ(commits[0].code, std::string("(\x80"));

  // The reset brings the register's groups and the driver file back to
  // their defaults and empties the driver's picture store.
  EXPECT_EQ(libplix_reset_settings(handle), 0) << errorText();
  EXPECT_EQ(model.state().settingsGroups.resets, 1);
  EXPECT_EQ(readText(182), L"СИС. АДМИНИСТРАТОР");
  EXPECT_EQ(readText(37), L"0");
}

// A cliché the register cannot take is refused once: its lines do not stay
// behind to fail the next commit, which writes an unrelated setting.
TEST_F(DeviceSettingsThroughCInterface, ARefusedClicheLeavesTheNextCommitFree) {
  constexpr int kFirstClicheLine = 184;
  for (int line = 0; line < 10; ++line) {
    std::wstring text;
    for (int i = 0; i < 2000; ++i) text += static_cast<wchar_t>(L'A' + (i + line) % 26);
    ASSERT_EQ(writeText(kFirstClicheLine + line, text), 0) << errorText();
  }
  EXPECT_EQ(libplix_commit_settings(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_CLICHE_TOO_LONG);
  EXPECT_EQ(errorText(), L"Длина клише превышает максимальное значение");
  EXPECT_EQ(model.state().cliche.writes, 0);

  ASSERT_EQ(writeInt(37, 1), 0) << errorText();
  EXPECT_EQ(libplix_commit_settings(handle), 0) << errorText();
  EXPECT_EQ(readText(37), L"1");
  EXPECT_EQ(model.state().cliche.writes, 0);
}

TEST_F(DeviceSettingsThroughCInterface, OfdSwitchWithoutARelaySucceeds) {
  EXPECT_EQ(libplix_disable_ofd_channel(handle), 0) << errorText();
  EXPECT_EQ(libplix_enable_ofd_channel(handle), 0) << errorText();
  EXPECT_TRUE(layer.codes(P5Sim::kFiscalChannel).empty());
}

TEST_F(DeviceSettingsThroughCInterface, TheWiFiPasswordLeavesNoTraceInAnyLog) {
  const std::wstring password = L"Zx9-secret-PaSS";
  const std::string passwordBytes = "Zx9-secret-PaSS";
  const std::string visible = "visible-ssid-42";
  ASSERT_EQ(writeText(269, L"visible-ssid-42"), 0) << errorText();
  ASSERT_EQ(writeText(270, password), 0) << errorText();
  EXPECT_EQ(readText(270), password);
  EXPECT_EQ(readText(269), L"visible-ssid-42");
  // The register got it unchanged.
  EXPECT_EQ(model.state().settingsGroups.groups.at({P5Sim::kSystemChannel, uint8_t('('), uint8_t('E')}).at(2),
            P5Sim::bytesOf(passwordBytes));
  ASSERT_EQ(libplix_close(handle), 0);
  const std::string written = everythingWritten();
  // The log is on: the SSID of the same group is there.
  EXPECT_NE(written.find(visible), std::string::npos);
  EXPECT_EQ(written.find(passwordBytes), std::string::npos);
}

// The settings tasks carry the password in their own texts: the task that
// writes it and the answers of both tasks. Caller and register get it
// unchanged; the log gets the lines with the value empty.
TEST_F(DeviceSettingsThroughCInterface, TheWiFiPasswordInSettingsTasksLeavesNoTraceInAnyLog) {
  const std::string password = "Qw7-task-SeCReT";
  const std::wstring widePassword(password.begin(), password.end());
  auto run = [&](const std::wstring& task) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
    EXPECT_EQ(libplix_process_json(handle), 0) << errorText();
    std::vector<wchar_t> result(4096);
    libplix_get_param_str(handle, LIBPLIX_PARAM_JSON_DATA, result.data(), static_cast<int>(result.size()));
    return std::wstring(result.data());
  };
  const std::wstring written =
      run(L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":269,\"value\":\"visible-ssid-77\"},"
          L"{\"key\":270,\"value\":\"" +
          widePassword + L"\"}]}");
  EXPECT_NE(written.find(L"{\"key\":270,\"value\":\"" + widePassword + L"\"}"), std::wstring::npos) << written;
  EXPECT_EQ(model.state().settingsGroups.groups.at({P5Sim::kSystemChannel, uint8_t('('), uint8_t('E')}).at(2),
            P5Sim::bytesOf(password));
  const std::wstring read = run(L"{\"type\":\"getDeviceParameters\",\"keys\":[269,270]}");
  EXPECT_EQ(read, L"{\"deviceParameters\":[{\"key\":269,\"value\":\"visible-ssid-77\"},{\"key\":270,\"value\":\"" +
                      widePassword + L"\"}]}");
  libplix_set_param_str(
      handle, LIBPLIX_PARAM_JSON_DATA,
      (L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"" + widePassword + L"\"}]}")
          .c_str());
  EXPECT_EQ(libplix_validate_json(handle), 0) << errorText();
  ASSERT_EQ(libplix_close(handle), 0);
  const std::string everything = everythingWritten();
  EXPECT_NE(everything.find("visible-ssid-77"), std::string::npos);
  EXPECT_EQ(everything.find(password), std::string::npos);
}

}  // namespace
