// The built-in scripts through the shared library against the register
// model on 127.0.0.1: the combined text-and-QR print is offered only by a
// register that publishes its script package, and the settings tasks read
// and write the register's own settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/p5/model_register_fixture.h"

namespace {

class BuiltInTasksThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openModel(57);
  }
  // The script's result, or "error <code>".
  std::wstring exec(const std::wstring& code) { return call(LIBPLIX_PARAM_SCRIPT_CODE, code, LIBPLIX_PARAM_SCRIPT_RESULT); }
  std::wstring task(const std::wstring& json) { return call(LIBPLIX_PARAM_JSON_DATA, json, LIBPLIX_PARAM_JSON_DATA); }

 private:
  std::wstring call(int input, const std::wstring& text, int output) {
    libplix_set_param_str(handle, input, text.c_str());
    const int outcome = input == LIBPLIX_PARAM_JSON_DATA ? libplix_process_json(handle) : libplix_exec_driver_script(handle);
    if (outcome < 0) return L"error " + std::to_wstring(libplix_error_code(handle));
    std::vector<wchar_t> result(4096);
    libplix_get_param_str(handle, output, result.data(), static_cast<int>(result.size()));
    return result.data();
  }
};

TEST_F(BuiltInTasksThroughCInterface, CombinedTextAndQrPrintNeedsTheScriptPackage) {
  const std::wstring probe =
      L"var v = require('plix10_validators');"
      L"return [v.isOverlayFor1006([{type: 'text', text: 'a'}]), v.isOverlayFor1006([]),"
      L" v.isOverlayFor1006(undefined)].join(',');";
  // A register without a package refuses to name one.
  EXPECT_EQ(exec(probe), L"false,false,false");
  EXPECT_EQ(layer.codes(P5Sim::kFiscalChannel), std::vector<std::string>{"Q1"});
  layer.clearCommands();
  model.with([](P5Sim::RegisterState& s) { s.settingsPattern.identifier = P5Sim::Bytes{0x51, 0x7E}; });
  EXPECT_EQ(exec(probe), L"true,false,false");
  // Only an overlay that is there asks the register.
  EXPECT_EQ(layer.codes(P5Sim::kFiscalChannel), std::vector<std::string>{"Q1"});
}

TEST_F(BuiltInTasksThroughCInterface, SettingsTasksOnTheRegistersOwnSettings) {
  EXPECT_EQ(task(L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":182,\"value\":\"Петров\"},"
                 L"{\"key\":37,\"value\":2}]}"),
            L"{\"deviceParameters\":[{\"key\":182,\"value\":\"Петров\"},{\"errorCode\":" +
                std::to_wstring(LIBPLIX_ERROR_INVALID_SETTING_VALUE) + L",\"errorDescription\":\"" +
                L"Неверное значение параметра ККТ\",\"key\":37,\"value\":2}]}");
  EXPECT_FALSE(model.state().settingsGroups.commits.empty());
  EXPECT_EQ(task(L"{\"type\":\"getDeviceParameters\",\"keys\":[182,37]}"),
            L"{\"deviceParameters\":[{\"key\":182,\"value\":\"Петров\"},{\"key\":37,\"value\":\"0\"}]}");
}

}  // namespace
