// Device settings that no model table describes, through the shared library
// against the register model: they go to the handle's settings script, which
// calls the driver back on the same handle but cannot start another setting
// operation from inside one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

// No model describes these numbers.
constexpr int kScriptSetting = 65000;
constexpr int kRefusedSetting = 65001;

const wchar_t* const kSettingsScript =
    L"function readSetting(id) {"
    L"  if (id === 65001) return Plix.result(170, 'нет такой настройки');"
    L"  Plix.getRemoteServerInfo();"
    L"  return 'значение ' + id + ' ' + Plix.getParamString(Plix.LIBPLIX_PARAM_RPC_SERVER_OS) + ' ' +"
    L"         typeof Plix.readDeviceSetting + ' ' + typeof Plix.writeDeviceSetting;"
    L"}"
    L"function writeSetting(id, value) {"
    L"  if (value !== 'новое') return Plix.result(170, 'не то значение: ' + value);"
    L"  return Plix.ok();"
    L"}";

class ScriptSettingsThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(57);  // a model whose table describes setting 37
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  int read(int number) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, number);
    return libplix_read_device_setting(handle);
  }
  int write(int number, const wchar_t* value) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, number);
    libplix_set_param_str(handle, LIBPLIX_PARAM_SETTING_VALUE, value);
    return libplix_write_device_setting(handle);
  }
  std::wstring valueText() {
    std::vector<wchar_t> text(256);
    libplix_get_param_str(handle, LIBPLIX_PARAM_SETTING_VALUE, text.data(), static_cast<int>(text.size()));
    return text.data();
  }
};

TEST_F(ScriptSettingsThroughCInterface, NumbersWithoutADescriptorGoToTheSettingsScript) {
  // No uploaded script and no "settings.js" in the scripts folder.
  EXPECT_EQ(read(kScriptSetting), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_SCRIPT_NAME);
  EXPECT_EQ(errorText(), L"Скрипт не найден");

  libplix_set_param_int(handle, LIBPLIX_PARAM_SCRIPT_TYPE, LIBPLIX_SCRIPT_SETTINGS);
  libplix_set_param_str(handle, LIBPLIX_PARAM_SCRIPT_CODE, kSettingsScript);
  ASSERT_EQ(libplix_upload_driver_script(handle), 0) << errorText();

  ASSERT_EQ(read(kScriptSetting), 0) << errorText();
  EXPECT_EQ(valueText(), L"значение 65000 linux undefined undefined");
  EXPECT_EQ(read(kRefusedSetting), -1);
  EXPECT_EQ(libplix_error_code(handle), 170);
  EXPECT_EQ(errorText(), L"нет такой настройки");

  EXPECT_EQ(write(kScriptSetting, L"новое"), 0) << errorText();
  EXPECT_EQ(write(kScriptSetting, L"старое"), -1);
  EXPECT_EQ(libplix_error_code(handle), 170);
  EXPECT_EQ(errorText(), L"не то значение: старое");

  // A described setting still goes to the register, not to the script.
  ASSERT_EQ(read(37), 0) << errorText();
  EXPECT_EQ(valueText().find(L"значение"), std::wstring::npos);
}

}  // namespace
