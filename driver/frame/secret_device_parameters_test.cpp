#include "driver/frame/secret_device_parameters.h"

#include <string>

#include <gtest/gtest.h>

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

// The reader takes a key for the setting the device writes by it, a nested
// text after a byte-order mark or a comment, and of a member given twice
// the last; it passes over text after the root. The log shows what it read,
// with the secrets emptied, and nothing of what it passed over.
TEST(SecretDeviceParameters, TheMaskReadsEveryTextAsTheTaskReaderDoes) {
  struct Case {
    const wchar_t* text;
    const wchar_t* logged;
  };
  const Case kCases[] = {
      // Fractional keys name the setting of their whole part.
      {LR"({"deviceParameters":[{"key":270.5,"value":"a"},{"key":270.875,"value":"b"},{"key":271.5,"value":"c"}]})",
       LR"({"deviceParameters":[{"key":270.5,"value":""},{"key":270.875,"value":""},{"key":271.5,"value":"c"}]})"},
      {LR"({"params":[{"id":65650.5,"type":1,"value":270.25},{"id":65651.25,"type":3,"value":"a"}]})",
       LR"({"params":[{"id":65650.5,"type":1,"value":270.25},{"id":65651.25,"type":3,"value":""}]})"},
      {LR"({"params":[{"id":65650,"type":3,"value":"270.5"},{"id":65651,"type":3,"value":"a"}]})",
       LR"({"params":[{"id":65650,"type":3,"value":"270.5"},{"id":65651,"type":3,"value":""}]})"},
      // The user password, whatever the call and its depth.
      {LR"({"type":"methodCall","methodName":"libplix_beep","params":[{"id":65573,"type":3,"value":"pw"},{"id":65573.5,"value":7}]})",
       LR"({"methodName":"libplix_beep","params":[{"id":65573,"type":3,"value":""},{"id":65573.5,"value":""}],"type":"methodCall"})"},
      {LR"({"params":[{"id":65645,"type":3,"value":"{\"params\":[{\"id\":65573,\"type\":3,\"value\":\"pw\"}]}"}]})",
       LR"({"params":[{"id":65645,"type":3,"value":"{\"params\":[{\"id\":65573,\"type\":3,\"value\":\"\"}]}"}]})"},
      // Nested texts that open with a byte-order mark or a comment.
      {L"{\"params\":[{\"id\":65645,\"value\":\"\ufeff{\\\"deviceParameters\\\":[{\\\"key\\\":270,\\\"value\\\":"
       L"\\\"a\\\"}]}\"}]}",
       LR"({"params":[{"id":65645,"value":"{\"deviceParameters\":[{\"key\":270,\"value\":\"\"}]}"}]})"},
      {L"{\"params\":[{\"id\":65645,\"value\":\"\uFEFF{\\\"deviceParameters\\\":[{\\\"key\\\":270,\\\"value\\\":"
       L"\\\"a\\\"}]}\"}]}",
       LR"({"params":[{"id":65645,"value":"{\"deviceParameters\":[{\"key\":270,\"value\":\"\"}]}"}]})"},
      {LR"({"params":[{"id":65645,"value":"/*c*/[{\"deviceParameters\":[{\"key\":270,\"value\":\"a\"}]}]"}]})",
       LR"({"params":[{"id":65645,"value":"[{\"deviceParameters\":[{\"key\":270,\"value\":\"\"}]}]"}]})"},
      {LR"({"params":[{"id":65645,"value":"//c\n{\"deviceParameters\":[{\"key\":270,\"value\":\"a\"}]}"}]})",
       LR"({"params":[{"id":65645,"value":"{\"deviceParameters\":[{\"key\":270,\"value\":\"\"}]}"}]})"},
      // Members given twice: the reader's last one counts, the first is
      // not shown.
      {LR"({"type":"x","deviceParameters":[{"key":270,"value":"a"}],"deviceParameters":[{"key":269,"value":"n"}]})",
       LR"({"deviceParameters":[{"key":269,"value":"n"}],"type":"x"})"},
      {LR"({"deviceParameters":[{"key":270,"value":"a","value":"b"}]})",
       LR"({"deviceParameters":[{"key":270,"value":""}]})"},
      {LR"({"deviceParameters":[{"key":270,"key":269,"value":"n"}]})",
       LR"({"deviceParameters":[{"key":269,"value":"n"}]})"},
      // Text after the root, and a comment, in the outer text and in a
      // nested one.
      {LR"({"type":"getDeviceStatus"} {"deviceParameters":[{"key":270,"value":"a"}]})",
       LR"({"type":"getDeviceStatus"})"},
      {LR"({"type":"x" /*"deviceParameters":[{"key":270,"value":"a"}]*/})", LR"({"type":"x"})"},
      {LR"({"params":[{"id":65645,"value":"[] {\"deviceParameters\":[{\"key\":270,\"value\":\"a\"}]}"}]})",
       LR"({"params":[{"id":65645,"value":"[]"}]})"},
      // Member names spelled with escapes, in a nested text too, whose
      // escapes are escaped once more.
      {LR"({"x":1,"x":2,"\u0064eviceParameters":[{"key":270,"value":"a"}]})",
       LR"({"deviceParameters":[{"key":270,"value":""}],"x":2})"},
      {LR"({"p":[{"value":"{\"\u005cu0064eviceParameters\":[{\"key\":270,\"value\":\"a\"}]} x"}]})",
       LR"({"p":[{"value":"{\"deviceParameters\":[{\"key\":270,\"value\":\"\"}]}"}]})"},
  };
  for (const Case& c : kCases) EXPECT_EQ(maskSecretDeviceParameters(c.text, wifiPassword), c.logged) << c.text;
}

// A text the task reader refuses is carried out by nobody, but what the
// caller typed into it still must not reach the log: a task text that names
// the masked lists is not shown at all, nor is such a nested text.
TEST(SecretDeviceParameters, AnUnreadableTextThatNamesTheMaskedListsIsNotShown) {
  struct Case {
    const wchar_t* text;
    const wchar_t* logged;
  };
  const Case kCases[] = {
      {LR"({"deviceParameters":[{"key":270,"value":"pa55"})", L""},
      {LR"({"type":"methodCall","params":[{"id":65573,"value":"pa55"}})", L""},
      {LR"({"params":[{"id":65645,"value":"{\"deviceParameters\":[{\"key\":270,\"value\":\"pa55\"}"}]})",
       LR"({"params":[{"id":65645,"value":""}]})"},
      // Unreadable, but naming neither list: nothing to hide, shown as given.
      {LR"({"type":"sell","items":[})", LR"({"type":"sell","items":[})"},
  };
  for (const Case& c : kCases) EXPECT_EQ(maskSecretDeviceParameters(c.text, wifiPassword), c.logged) << c.text;
}

// What the task's check refuses shows no value, whatever the cause: a key
// that is no number may still have named the Wi-Fi password, and a list or
// element of another shape says nothing about the setting it was meant for.
TEST(SecretDeviceParameters, WhatTheCheckRefusesShowsNoValue) {
  struct Case {
    const wchar_t* text;
    const wchar_t* logged;
  };
  const Case kCases[] = {
      // Keys: an array, an object, a text (a number or not), true, null, none.
      {LR"({"deviceParameters":[{"key":[270],"value":"pa55"},{"key":{"n":270},"value":"pa55"}]})",
       LR"({"deviceParameters":[{"key":[270],"value":""},{"key":{"n":270},"value":""}]})"},
      {LR"({"deviceParameters":[{"key":"269","value":"pa55"},{"key":"wifi","value":"pa55"},{"key":true,"value":1}]})",
       LR"({"deviceParameters":[{"key":"269","value":""},{"key":"wifi","value":""},{"key":true,"value":""}]})"},
      {LR"({"deviceParameters":[{"key":null,"value":"pa55"},{"value":"pa55"},{"key":269,"value":"shown"}]})",
       LR"({"deviceParameters":[{"key":null,"value":""},{"value":""},{"key":269,"value":"shown"}]})"},
      // A plain key with a value the check refuses, and elements or lists
      // of another shape.
      {LR"({"deviceParameters":[{"key":269,"value":{"pass":"pa55"}},{"key":269,"value":["pa55"]}]})",
       LR"({"deviceParameters":[{"key":269,"value":""},{"key":269,"value":""}]})"},
      {LR"({"deviceParameters":[[270,"pa55"],"pa55",12345678]})", LR"({"deviceParameters":["","",""]})"},
      {LR"({"type":"setDeviceParameters","deviceParameters":{"key":270,"value":"pa55"}})",
       LR"({"deviceParameters":"","type":"setDeviceParameters"})"},
      {LR"({"type":"sell","deviceParameters":"not a list", "value":"pa55"})",
       LR"({"deviceParameters":"","type":"sell","value":"pa55"})"},
      {LR"({"deviceParameters":"[{\"key\":270,\"value\":\"pa55\"}]"})", LR"({"deviceParameters":""})"},
      // Method-call tasks: an id that is no number, an element that is no
      // object, a list that is no list, a setting value without a number.
      {LR"({"type":"methodCall","params":[{"id":[65573],"type":3,"value":"pa55"},{"id":"x","value":"pa55"}]})",
       LR"({"params":[{"id":[65573],"type":3,"value":""},{"id":"x","value":""}],"type":"methodCall"})"},
      {LR"({"type":"methodCall","params":[[65651,"pa55"],{"id":65650,"value":269},{"id":65600,"value":"shown"}]})",
       LR"({"params":["",{"id":65650,"value":269},{"id":65600,"value":"shown"}],"type":"methodCall"})"},
      {LR"({"type":"methodCall","params":{"id":65651,"value":"pa55"}})", LR"({"params":"","type":"methodCall"})"},
      {LR"({"type":"methodCall","methodName":"libplix_write_device_setting","params":[{"id":65651,"type":3,"value":"pa55"}]})",
       LR"({"methodName":"libplix_write_device_setting","params":[{"id":65651,"type":3,"value":""}],"type":"methodCall"})"},
      // A value without an id beside a secret setting's number.
      {LR"({"type":"methodCall","params":[{"id":65650,"type":1,"value":270},{"type":3,"value":"pa55"}]})",
       LR"({"params":[{"id":65650,"type":1,"value":270},{"type":3,"value":""}],"type":"methodCall"})"},
      // The same forms in a text handed on to a nested call.
      {LR"({"params":[{"id":65645,"type":3,"value":"{\"deviceParameters\":[{\"key\":[270],\"value\":\"pa55\"}]}"}]})",
       LR"({"params":[{"id":65645,"type":3,"value":"{\"deviceParameters\":[{\"key\":[270],\"value\":\"\"}]}"}]})"},
  };
  for (const Case& c : kCases) EXPECT_EQ(maskSecretDeviceParameters(c.text, wifiPassword), c.logged) << c.text;
}

TEST(SecretDeviceParameters, TextsWithoutSecretValuesStayByteForByte) {
  const wchar_t* const kTexts[] = {
      LR"({"type":"setDeviceParameters",  "deviceParameters":[{"key":269,"value":"pa55"}]})",
      LR"({"type":"getDeviceParameters","keys":[270]})",
      LR"({"type":"sell","deviceParameters":null, "value":"pa55"})",
      LR"({"deviceParameters":[{"key":-270,"value":"a"},{"key":269.9,"value":"b"},{"key":0,"value":false}]})",
      // A byte-order mark or a comment that only a string holds, beside a
      // nested text that names nothing secret.
      LR"({"params":[{"id":65645,"type":3,"value":"/*x*/{\"type\":\"getDeviceStatus\"}"},{"id":65646,"value":"\ufeff[1]"}]})",
      // Escapes and comments that spell no member of the masking.
      LR"({"type":"x","name":"\u0422\u0435\u0441\u0442", /*c*/ "AccessPassword":"a","\u0041ccessPassword":"b"})",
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
