#include "driver/frame/secret_device_parameters.h"

#include <gtest/gtest.h>

#include <string>

namespace Plix10::FiscalPrinter {
namespace {

bool wifiPassword(int number) { return number == 270; }

TEST(SecretDeviceParameters, SecretValuesAreEmptiedWhereverTheListStands) {
  struct Case {
    const wchar_t* text;
    const wchar_t* logged;
  };
  const Case kCases[] = {
      // A task that writes, and the answer of a read.
      {LR"({"type":"setDeviceParameters","deviceParameters":[{"key":269,"value":"net"},{"key":270,"value":"pa55"}]})",
       LR"({"deviceParameters":[{"key":269,"value":"net"},{"key":270,"value":""}],"type":"setDeviceParameters"})"},
      {LR"({"deviceParameters":[{"key":270.0,"value":"pa55"},{"key":270,"errorCode":30,"errorDescription":"x"}]})",
       LR"({"deviceParameters":[{"key":270.0,"value":""},{"errorCode":30,"errorDescription":"x","key":270}]})"},
      // A list of tasks, a key spelled with escapes, a key given as text.
      {LR"([{"type":"x"},{"\u0064eviceParameters":[{"key":"270","v\u0061lue":true}]}])",
       LR"([{"type":"x"},{"deviceParameters":[{"key":"270","value":""}]}])"},
  };
  for (const Case& c : kCases) EXPECT_EQ(maskSecretDeviceParameters(c.text, wifiPassword), c.logged) << c.text;
}

// A method call names its setting by number beside the value; the answer
// of a read holds the value alone, which goes when the task named a secret
// setting. A task handed on to a nested call is a string of its own.
TEST(SecretDeviceParameters, MethodCallsLoseTheSecretSettingValueAtAnyDepth) {
  struct Case {
    const wchar_t* text;
    bool withoutNumber;
    const wchar_t* logged;
    bool namesSecret;
  };
  const Case kCases[] = {
      {LR"({"type":"methodCall","methodName":"libplix_write_device_setting","params":[{"id":65650,"type":0,"value":270},{"id":65651,"type":3,"value":"pa55"}]})",
       false,
       LR"({"methodName":"libplix_write_device_setting","params":[{"id":65650,"type":0,"value":270},{"id":65651,"type":3,"value":""}],"type":"methodCall"})",
       true},
      // The number written as a double, the value given before it.
      {LR"({"params":[{"id":65651,"type":3,"value":"pa55"},{"id":65650.0,"type":0,"value":270.0}]})", false,
       LR"({"params":[{"id":65651,"type":3,"value":""},{"id":65650.0,"type":0,"value":270.0}]})", true},
      // A number that cannot be read is no reason to show the value.
      {LR"({"params":[{"id":65650,"type":0,"value":"x"},{"id":65651,"type":3,"value":"pa55"}]})", false,
       LR"({"params":[{"id":65650,"type":0,"value":"x"},{"id":65651,"type":3,"value":""}]})", true},
      // The answer of a read, after a task that named a secret setting.
      {LR"({"params":[{"type":3,"id":65651,"value":"pa55"}]})", true,
       LR"({"params":[{"id":65651,"type":3,"value":""}]})", false},
      // A settings task and a method call, each handed on to a nested call.
      {LR"({"type":"methodCall","methodName":"libplix_process_json","params":[{"id":65645,"type":3,"value":"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"pa55\"}]}"}]})",
       false,
       LR"({"methodName":"libplix_process_json","params":[{"id":65645,"type":3,"value":"{\"deviceParameters\":[{\"key\":270,\"value\":\"\"}],\"type\":\"setDeviceParameters\"}"}],"type":"methodCall"})",
       false},
      {LR"({"params":[{"id":65645,"type":3,"value":" [{\"params\":[{\"id\":65650,\"type\":0,\"value\":270},{\"id\":65651,\"type\":3,\"value\":\"pa55\"}]}]"}]})",
       false,
       LR"({"params":[{"id":65645,"type":3,"value":"[{\"params\":[{\"id\":65650,\"type\":0,\"value\":270},{\"id\":65651,\"type\":3,\"value\":\"\"}]}]"}]})",
       true},
      // The answer of a nested read, two levels down.
      {LR"({"params":[{"id":65645,"type":3,"value":"{\"params\":[{\"id\":65645,\"type\":3,\"value\":\"{\\\"params\\\":[{\\\"id\\\":65651,\\\"type\\\":3,\\\"value\\\":\\\"pa55\\\"}]}\"}]}"}]})",
       true,
       LR"({"params":[{"id":65645,"type":3,"value":"{\"params\":[{\"id\":65645,\"type\":3,\"value\":\"{\\\"params\\\":[{\\\"id\\\":65651,\\\"type\\\":3,\\\"value\\\":\\\"\\\"}]}\"}]}"}]})",
       false},
  };
  for (const Case& c : kCases) {
    SecretSettingsFound found;
    EXPECT_EQ(maskSecretDeviceParameters(c.text, wifiPassword, c.withoutNumber, &found), c.logged) << c.text;
    EXPECT_EQ(found.methodCallNamesSecret, c.namesSecret) << c.text;
  }
}

TEST(SecretDeviceParameters, TextsWithoutSecretValuesStayByteForByte) {
  const wchar_t* const kTexts[] = {
      LR"({"type":"setDeviceParameters",  "deviceParameters":[{"key":269,"value":"pa55"}]})",
      LR"({"type":"getDeviceParameters","keys":[270]})",
      LR"({"type":"sell","deviceParameters":"not a list", "value":"pa55"})",
      LR"({"deviceParameters":[{"key":270,"value":"pa55"})",  // not JSON: the task reader refuses it too
      LR"({"deviceParameters":[{"key":-270,"value":"a"},{"key":270.5,"value":"b"},{"key":[270],"value":"c"}]})",
      // A plain setting by method call, its answer without a secret task,
      // and a nested text that names none.
      LR"({"params":[{"id":65650,"type":0,"value":269},{"id":65651,"type":3,"value":"pa55"}]})",
      LR"({"params":[{"type":3,"id":65651,"value":"pa55"}]})",
      LR"({"params":[{"id":65645,"type":3,"value":"{\"params\":[{\"id\":65650,\"value\":269},{\"id\":65651,\"value\":\"pa55\"}]}"}]})",
  };
  for (const wchar_t* text : kTexts) {
    SecretSettingsFound found;
    EXPECT_EQ(maskSecretDeviceParameters(text, wifiPassword, false, &found), text) << text;
    EXPECT_FALSE(found.methodCallNamesSecret) << text;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
