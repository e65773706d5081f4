// The built-in tasks that read and write the register's settings by number,
// through the C interface on the recording register: per-setting failures
// inside the answer, the commit as the only failure of a write, and the
// checks that keep bad lists away from the register.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/keyed_register_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

class DeviceParameters : public KeyedRegisterTest {
 protected:
  std::wstring run(const std::wstring& task) { return runTask(task); }
};

TEST_F(DeviceParameters, ReadsInTheOrderOfTheKeysWithTheirOwnFailures) {
  answers["readDeviceSetting"] = {outputs({text(LIBPLIX_PARAM_SETTING_VALUE, L"1")}),
                                  failure(LIBPLIX_ERROR_NOT_SUPPORTED),
                                  outputs({text(LIBPLIX_PARAM_SETTING_VALUE, L"ofd.example.ru")})};
  EXPECT_EQ(run(L"{\"type\":\"getDeviceParameters\",\"keys\":[37,9999,273]}"),
            L"0: {\"deviceParameters\":[{\"key\":37,\"value\":\"1\"},{\"errorCode\":11,"
            L"\"errorDescription\":\"Не поддерживается в данной версии\",\"key\":9999},"
            L"{\"key\":273,\"value\":\"ofd.example.ru\"}]}");
  const std::vector<RecordedCall> reads = callsOf("readDeviceSetting");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[1].inputValue(LIBPLIX_PARAM_SETTING_ID)->asInteger(), 9999u);
  // A failed read is part of the answer, not the task's error.
  EXPECT_EQ(handle.errorCode(), 0);
}

TEST_F(DeviceParameters, WritesGoOnPastAFailedOneAndAreCommitted) {
  answers["writeDeviceSetting"] = {outputs({}), failure(LIBPLIX_ERROR_NOT_SUPPORTED), outputs({})};
  const std::wstring task =
      L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":37,\"value\":1.5},"
      L"{\"key\":9999,\"value\":\"x\"},{\"key\":56,\"value\":true}]}";
  EXPECT_EQ(run(task),
            L"0: {\"deviceParameters\":[{\"key\":37,\"value\":1.5},{\"errorCode\":11,"
            L"\"errorDescription\":\"Не поддерживается в данной версии\",\"key\":9999,\"value\":\"x\"},"
            L"{\"key\":56,\"value\":true}]}");
  EXPECT_EQ(operations(), (std::vector<std::string>{"writeDeviceSetting", "writeDeviceSetting", "writeDeviceSetting",
                                                    "commitSettings"}));
  // Each value goes to the register with its own type.
  const std::vector<RecordedCall> writes = callsOf("writeDeviceSetting");
  EXPECT_EQ(writes[0].inputValue(LIBPLIX_PARAM_SETTING_VALUE)->type(), Utils::Property::TypeDouble);
  EXPECT_EQ(writes[0].inputValue(LIBPLIX_PARAM_SETTING_VALUE)->asDouble(), 1.5);
  EXPECT_EQ(writes[1].inputValue(LIBPLIX_PARAM_SETTING_VALUE)->asString(), L"x");
  EXPECT_EQ(writes[2].inputValue(LIBPLIX_PARAM_SETTING_VALUE)->type(), Utils::Property::TypeBool);
  EXPECT_EQ(writes[2].inputValue(LIBPLIX_PARAM_SETTING_ID)->asInteger(), 56u);

  // A failed commit is the task's error; the per-setting answers go.
  answers["commitSettings"] = {failure(LIBPLIX_ERROR_INVALID_MODE)};
  EXPECT_EQ(run(task).rfind(std::to_wstring(LIBPLIX_ERROR_INVALID_MODE) + L": ", 0), 0u);
}

TEST_F(DeviceParameters, BadListsNeverReachTheRegister) {
  const struct {
    const wchar_t* task;
    const wchar_t* want;
  } kCases[] = {
      {L"{\"type\":\"getDeviceParameters\"}", L"501: Поле \"keys\" отсутствует"},
      {L"{\"type\":\"getDeviceParameters\",\"keys\":{\"a\":1}}",
       L"501: Поле \"keys\" имеет неверный тип (ожидается \"array\")"},
      {L"{\"type\":\"getDeviceParameters\",\"keys\":[37,\"273\"]}",
       L"501: Поле \"keys[1]\" имеет неверный тип (ожидается \"number\")"},
      {L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":37,\"value\":1},{\"value\":2}]}",
       L"501: Поле \"deviceParameters[1].key\" отсутствует"},
      {L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":37,\"value\":[1]}]}",
       L"501: Поле \"deviceParameters[0].value\" имеет неверный тип (ожидается \"number|string|boolean\")"},
      {L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":37}]}",
       L"501: Поле \"deviceParameters[0].value\" отсутствует"},
      {L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[7]}",
       L"501: Поле \"deviceParameters[0]\" имеет неверный тип (ожидается \"object\")"},
  };
  for (const auto& c : kCases) expectRefused(c.task, c.want);
  EXPECT_TRUE(operations().empty());
  // Present but empty or false values are values.
  EXPECT_EQ(handle.validate(L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":1,\"value\":\"\"},"
                            L"{\"key\":2,\"value\":false},{\"key\":3,\"value\":0}]}"),
            0);
  EXPECT_EQ(handle.validate(L"{\"type\":\"getDeviceParameters\",\"keys\":[]}"), 0);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
