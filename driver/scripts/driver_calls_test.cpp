/*
 * Checks the wrappers against a recording device whose answers come from a scenario. A C call on
 * the handle makes the device give its scripted outputs or error, and the wrappers then read them
 * back. Values going the other way are judged by the inputs the recorder saw.
 */
#include "driver/scripts/driver_calls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/params/json_reader.h"
#include "driver/scripts/json_task_test_support.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

using DriverCallsTest = JsonTaskTest;

TEST_F(DriverCallsTest, TextsAndBytesLongerThanTheFirstBufferAreReadWhole) {
  // The lengths lie around the first buffer of 128: a text of 127 is the last to fit with its
  // terminator, while bytes fit up to 128 and need the second read from 129.
  for (size_t length : {size_t(0), size_t(1), size_t(126), size_t(127), size_t(128), size_t(129), size_t(1000)}) {
    SCOPED_TRACE(length);
    std::string text;
    // The Cyrillic letter takes two bytes in UTF-8 but is one character of the wide text, so
    // counting bytes for characters would show.
    for (size_t i = 0; i < length; ++i) text += i % 2 ? "я" : "z";
    Json::Value bytes(Json::arrayValue);
    for (size_t i = 0; i < length; ++i) bytes.append(Json::UInt(i % 256));
    Json::Value scenario;
    scenario["answers"][0]["operation"] = "queryDeviceData";
    scenario["answers"][0]["outputs"][0]["id"] = 100;
    scenario["answers"][0]["outputs"][0]["type"] = 3;
    scenario["answers"][0]["outputs"][0]["value"] = text;
    scenario["answers"][0]["outputs"][1]["id"] = 101;
    scenario["answers"][0]["outputs"][1]["type"] = 4;
    scenario["answers"][0]["outputs"][1]["value"] = bytes;
    scenario["answers"][1]["operation"] = "beep";
    scenario["answers"][1]["error"] = 45;
    scenario["answers"][1]["description"] = text;
    device.recorder.setScenario(Scenario::fromJson(scenario.toStyledString()));

    ASSERT_EQ(libplix_query_data(handle.get()), 0);
    EXPECT_EQ(Utils::getString(handle.get(), 100), Utils::Encodings::utf8_to_wstr(text));
    const std::vector<uint8_t> read = Utils::getByteArray(handle.get(), 101);
    ASSERT_EQ(read.size(), length);
    for (size_t i = 0; i < length; ++i) EXPECT_EQ(read[i], i % 256);
    EXPECT_TRUE(Utils::isParamAvailable(handle.get(), 100));
    EXPECT_FALSE(Utils::isParamAvailable(handle.get(), 102));

    // The call itself answers only -1; the scripted code 45 and its text are read from the handle
    // afterwards.
    ASSERT_EQ(libplix_beep(handle.get()), -1);
    EXPECT_EQ(Utils::getErrorCode(handle.get()), 45);
    // For an empty scripted description the test leaves open what the handle answers.
    if (length > 0) {
      EXPECT_EQ(Utils::getErrorDescription(handle.get()), Utils::Encodings::utf8_to_wstr(text));
    }
  }
}

TEST_F(DriverCallsTest, SettingsTextIsReadWhole) {
  const std::wstring settings = Utils::getSettings(handle.get());
  // Without this the settings could fit the first buffer and the second read would go untested.
  ASSERT_GT(settings.size(), 128u);
  Json::Value parsed;
  EXPECT_TRUE(Utils::JsonUtils::parseJson(Utils::Encodings::wstr_to_utf8(settings), parsed)) << settings;
  EXPECT_EQ(Utils::getSingleSetting(handle.get(), L"Model"),
            Utils::Encodings::utf8_to_wstr(parsed["Model"].asString()));
}

TEST_F(DriverCallsTest, TypedValuesAndEmptyInputsThatSetNothing) {
  device.recorder.setScenario(Scenario::fromJson(R"({"answers": [{"operation": "queryDeviceData", "outputs": [
      {"id": 1, "type": 0, "value": 4000000000}, {"id": 2, "type": 1, "value": 2.5},
      {"id": 3, "type": 2, "value": true}, {"id": 4, "type": 0, "value": 0}]}]})"));
  Utils::setStringAttribute(handle.get(), 10, L"");
  Utils::setStringAttribute(handle.get(), 11, L"текст");
  // A null pointer with a length, and below a good pointer with length 0: each has to be stopped
  // by its own half of the condition.
  Utils::setByteArrayAttribute(handle.get(), 12, nullptr, 3);
  const uint8_t one = 1;
  Utils::setByteArrayAttribute(handle.get(), 13, &one, 0);
  Utils::setByteArrayAttribute(handle.get(), 14, std::vector<uint8_t>());
  Utils::setByteArrayAttribute(handle.get(), 15, std::vector<uint8_t>{7, 8});
  ASSERT_EQ(libplix_query_data(handle.get()), 0);

  const std::vector<RecordedCall> calls = device.recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  // Of the six values set, only the text under 11 and the bytes under 15 reach the device.
  ASSERT_EQ(calls[0].input.size(), 2u);
  EXPECT_EQ(calls[0].input[0]->asString(), L"текст");
  EXPECT_EQ(calls[0].input[1]->asString(), L"07 08");
  // Above 2147483647, so the value would come back wrong through a signed 32-bit integer.
  EXPECT_EQ(Utils::getInt(handle.get(), 1), 4000000000u);
  EXPECT_EQ(Utils::getDouble(handle.get(), 2), 2.5);
  EXPECT_TRUE(Utils::getBool(handle.get(), 3));
  EXPECT_FALSE(Utils::getBool(handle.get(), 4));
}

TEST_F(DriverCallsTest, MergeSupportIsEmptyOrTheReason) {
  wchar_t reason[300] = {};
  // Either answer of the device will do; the wrapper only has to agree with the direct call.
  const bool supported = libplix_validate_merge_position_support(handle.get(), reason, 300) != 0;
  EXPECT_EQ(Utils::validateMergePositionsSupport(handle.get()), supported ? std::wstring() : std::wstring(reason));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
