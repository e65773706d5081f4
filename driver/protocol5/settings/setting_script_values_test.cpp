/*
 * Checks the translation between script JSON and typed properties in each direction, without a
 * device. Table rows pair a JSON value with the property type and text it must produce; doubles,
 * byte buffers and refused types are checked on their own.
 */
#include "driver/protocol5/settings/setting_script_values.h"

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;

TEST(SettingScriptValues, EveryJsonTypeOfTheScriptsAnswer) {
  Json::Value buffer(Json::objectValue);
  buffer["__type"] = "buffer";
  // Base64 for the bytes 1 and 2, which the decoded property must hold.
  buffer["__array"] = "AQI=";
  Json::Value object(Json::objectValue);
  object["a"] = 1;
  Json::Value array(Json::arrayValue);
  array.append(1);
  struct Case {
    Json::Value json;
    int type;
    std::wstring text;
  };
  // The first row pins the wrap of a negative number into 32 unsigned bits: 4294967296 - 3 =
  // 4294967293. Arrays and objects must come out as compact JSON text.
  const Case cases[] = {
      {Json::Value(-3), Utils::Property::TypeInteger, L"4294967293"},
      {Json::Value(Json::UInt(7)), Utils::Property::TypeInteger, L"7"},
      {Json::Value(true), Utils::Property::TypeBool, L"1"},
      {Json::Value("Касса"), Utils::Property::TypeString, L"Касса"},
      {array, Utils::Property::TypeString, L"[1]"},
      {object, Utils::Property::TypeString, L"{\"a\":1}"},
  };
  for (const Case& c : cases) {
    const auto value = settingValueFromJson(c.json);
    EXPECT_EQ(value->id(), LIBPLIX_PARAM_SETTING_VALUE);
    // The JSON is printed on failure because several rows share one property type.
    EXPECT_EQ(value->type(), c.type) << c.json.toStyledString();
    EXPECT_EQ(value->asString(), c.text) << c.json.toStyledString();
  }
  EXPECT_EQ(settingValueFromJson(Json::Value(2.5))->asDouble(), 2.5);
  const auto bytes = settingValueFromJson(buffer);
  EXPECT_EQ(bytes->type(), Utils::Property::TypeArray);
  EXPECT_EQ(bytes->asArray().buffer(), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(errorOf([] { settingValueFromJson(Json::Value()); }), LIBPLIX_ERROR_NOT_SUPPORTED);
}

TEST(SettingScriptValues, TheCallersValueForTheScript) {
  EXPECT_EQ(settingValueToJson(Utils::IntegerProperty(0, 5)), Json::Value(Json::UInt64(5)));
  EXPECT_EQ(settingValueToJson(Utils::DoubleProperty(0, 1.5)), Json::Value(1.5));
  EXPECT_EQ(settingValueToJson(Utils::BoolProperty(0, true)), Json::Value(true));
  EXPECT_EQ(settingValueToJson(Utils::StringProperty(0, L"Касса")), Json::Value("Касса"));
  // 200 lies above 127, so a byte treated as signed would show up here as a negative number.
  const uint8_t raw[] = {9, 200};
  Json::Value bytes(Json::arrayValue);
  bytes.append(Json::UInt(9));
  bytes.append(Json::UInt(200));
  EXPECT_EQ(settingValueToJson(Utils::ArrayProperty(0, raw, 2)), bytes);
  // A date-time has no case in the switch and ends in its default branch.
  EXPECT_EQ(errorOf([] { settingValueToJson(Utils::DateTimeProperty(0, 0)); }), LIBPLIX_ERROR_INVALID_PARAM);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
