/*
 * Pins down how the typed readers treat missing, unsuitable and null members, and the exact texts
 * the writers give. Objects come from literal JSON through parse or are built in place, so each
 * expectation can be checked against the input beside it. The pairs of tests for the two reader
 * families matter most: the same bad input must raise a different exception in each.
 */
#include "driver/params/json_utils.h"

#include <gtest/gtest.h>

#include "driver/params/json_reader.h"
#include "driver/utils/exception.h"

namespace Plix10::Utils::JsonUtils {
namespace {

// A text that does not parse is reported together with its content, but the test goes on with
// whatever was built.
Json::Value parse(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(parseJson(text, root)) << text;
  return root;
}

TEST(JsonUtilsTest, ReadersWithDefault) {
  const Json::Value object = parse(R"({"n": 5, "text": "12", "one": 1, "minus": -1, "name": "Касса", "d": 1.5})");
  EXPECT_EQ(parseInt(object, L"missing", 7), 7);
  EXPECT_EQ(parseInt(object, L"n", 7), 5);
  // Text is not turned into a number even when it holds digits, while the number 5 is readable as
  // text further down.
  EXPECT_THROW(parseInt(object, L"text", 7), InvalidJsonValueTypeException);
  EXPECT_TRUE(parseBoolean(object, L"one", false));
  EXPECT_THROW(parseUInt(object, L"minus", 0), InvalidJsonValueTypeException);
  // The default itself is at fault here: -1 does not fit an unsigned result.
  EXPECT_THROW(parseUInt(object, L"missing", -1), InvalidJsonValueTypeException);
  EXPECT_EQ(parseString(object, L"n", L""), L"5");
  EXPECT_EQ(parseString(object, L"name", L""), L"Касса");
  EXPECT_EQ(parseString(object, L"missing", L"по умолчанию"), L"по умолчанию");
  EXPECT_DOUBLE_EQ(parseDouble(object, L"d", 0.0), 1.5);

  const Json::Value array = parse("[1, 2]");
  EXPECT_THROW(parseInt(array, L"n", 7), InvalidJsonValueTypeException);
  EXPECT_EQ(parseInt(Json::Value(), L"n", 7), 7);  // null reads as an empty object
}

TEST(JsonUtilsTest, RequiredReadersReportEveryFailureAsNotGiven) {
  const Json::Value object = parse(R"({"n": 5, "text": "12", "minus": -1, "nothing": null})");
  EXPECT_EQ(parseInt(object, L"n"), 5);
  EXPECT_THROW(parseInt(object, L"missing"), JsonValueNotFoundException);
  EXPECT_THROW(parseInt(object, L"text"), JsonValueNotFoundException);
  EXPECT_THROW(parseUInt(object, L"minus"), JsonValueNotFoundException);
  EXPECT_THROW(parseInt(parse("[1]"), L"n"), JsonValueNotFoundException);
  // The same null value that gives the default in the other family has no member to offer here, so
  // it counts as not given.
  EXPECT_THROW(parseString(Json::Value(), L"n"), JsonValueNotFoundException);
  // The member exists, so the required reader converts its null to false instead of throwing.
  EXPECT_FALSE(parseBoolean(object, L"nothing"));  // present, null
}

TEST(JsonUtilsTest, ExceptionsCarryKeyAndRussianText) {
  try {
    parseString(parse("{}"), L"operator.name");
    // Reached only when nothing was thrown, which would otherwise let the test pass without
    // checking anything.
    FAIL();
  } catch (const JsonValueNotFoundException& e) {
    EXPECT_EQ(e.path(), L"operator.name");
    // what() is compared as the narrow UTF-8 text of this source, while path() stays wide.
    EXPECT_STREQ(e.what(), "Значение operator.name не указано");
  }
  try {
    parseInt(parse(R"({"type": "x"})"), L"type", 0);
    FAIL();
  } catch (const InvalidJsonValueTypeException& e) {
    EXPECT_EQ(e.path(), L"type");
    EXPECT_STREQ(e.what(), "Некорректный тип type");
  }
}

TEST(JsonUtilsTest, MakePath) {
  EXPECT_EQ(makePath(L"a", L"b"), L"a.b");
  EXPECT_EQ(makePath(L"a", L""), L"a");
  EXPECT_EQ(makePath(L"", L"b"), L".b");
}

TEST(JsonUtilsTest, WritersGiveTheExactTexts) {
  Json::Value object(Json::objectValue);
  // Holds a real line feed, which the writer escapes as a backslash and n. The compact wide text
  // can therefore drop the writer's closing line feed without touching the member.
  object["text"] = "line1\nline2";
  EXPECT_EQ(jsonToStringFast(object), L"{\"text\":\"line1\\nline2\"}");
  EXPECT_EQ(jsonToCStringFast(object), "{\"text\":\"line1\\nline2\"}\n");
  EXPECT_EQ(jsonToStringStyled(object), L"{\n   \"text\" : \"line1\\nline2\"\n}\n");

  Json::Value russian(Json::objectValue);
  russian["a"] = "Чек";
  russian["n"] = 1;
  EXPECT_EQ(jsonToStringStyled(russian), L"{\n   \"a\" : \"Чек\",\n   \"n\" : 1\n}\n");
  EXPECT_EQ(jsonToStringFast(russian), L"{\"a\":\"Чек\",\"n\":1}");

  EXPECT_EQ(jsonToStringStyled(Json::Value()), L"");
  EXPECT_EQ(jsonToStringFast(Json::Value()), L"");
  EXPECT_EQ(jsonToCStringFast(Json::Value()), "");
}

}  // namespace
}  // namespace Plix10::Utils::JsonUtils

namespace Plix10::Utils::JsonUtils {
namespace {

TEST(JsonUtilsTest, WritersKeepOnlyTheNeededEscapes) {
  Json::Value object(Json::objectValue);
  object["s"] = std::string("q\" b\\ \\u0416 \x01 \xF0\x9F\x98\x80 Ж");
  EXPECT_EQ(jsonToCStringFast(object), "{\"s\":\"q\\\" b\\\\ \\\\u0416 \\u0001 \xF0\x9F\x98\x80 Ж\"}\n");
}

}  // namespace
}  // namespace Plix10::Utils::JsonUtils
