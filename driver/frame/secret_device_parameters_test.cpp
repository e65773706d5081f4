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

TEST(SecretDeviceParameters, TextsWithoutSecretValuesStayByteForByte) {
  const wchar_t* const kTexts[] = {
      LR"({"type":"setDeviceParameters",  "deviceParameters":[{"key":269,"value":"pa55"}]})",
      LR"({"type":"getDeviceParameters","keys":[270]})",
      LR"({"type":"sell","deviceParameters":"not a list", "value":"pa55"})",
      LR"({"deviceParameters":[{"key":270,"value":"pa55"})",  // not JSON: the task reader refuses it too
      LR"({"deviceParameters":[{"key":-270,"value":"a"},{"key":270.5,"value":"b"},{"key":[270],"value":"c"}]})",
  };
  for (const wchar_t* text : kTexts) EXPECT_EQ(maskSecretDeviceParameters(text, wifiPassword), text) << text;
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
