#include "driver/params/json_reader.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace Plix10::Utils::JsonUtils {
namespace {

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonReader, StatusOfEachKindOfText) {
  struct Case {
    std::string text;
    JsonReadStatus want;
  };
  const std::string hundredThousand(100000, '[');
  const Case kCases[] = {
      {R"({"a": [1, {"b": null}]})", JsonReadStatus::Parsed},
      {"{\"a\": 1} // a comment after the value", JsonReadStatus::Parsed},
      {"[1] trailing text is ignored", JsonReadStatus::Parsed},
      {"", JsonReadStatus::Malformed},
      {"{\"a\": }", JsonReadStatus::Malformed},
      {"{\"a\": 1", JsonReadStatus::Malformed},
      {"'single'", JsonReadStatus::Malformed},
      // The library throws on these instead of failing.
      {hundredThousand, JsonReadStatus::TooDeep},
      {nested(100000, "{\"a\":", "1", "}"), JsonReadStatus::TooDeep},
      {"{\"a\": " + hundredThousand, JsonReadStatus::TooDeep},
      // The bound is exact: the limit itself is read, one more level is not.
      {nested(kMaxJsonDepth, "[", "1", "]"), JsonReadStatus::Parsed},
      {nested(kMaxJsonDepth + 1, "[", "1", "]"), JsonReadStatus::TooDeep},
      {nested(kMaxJsonDepth - 1, "{\"k\":", "[]", "}"), JsonReadStatus::Parsed},
      {nested(kMaxJsonDepth, "{\"k\":", "[]", "}"), JsonReadStatus::TooDeep},
      // Brackets inside strings and comments are no nesting.
      {"\"" + hundredThousand + "\"", JsonReadStatus::Parsed},
      {"[\"\\\"" + hundredThousand + "\"]", JsonReadStatus::Parsed},
      {"[1 /* " + hundredThousand + " */]", JsonReadStatus::Parsed},
      {"[1 // " + hundredThousand + "\n]", JsonReadStatus::Parsed},
      // ...but a comment that never ends hides nothing from the count of
      // what came before it.
      {nested(kMaxJsonDepth + 1, "[", "/*", ""), JsonReadStatus::TooDeep},
  };
  for (const Case& c : kCases) {
    Json::Value root;
    std::string errors;
    const JsonReadStatus status = readJson(c.text, root, &errors);
    EXPECT_EQ(status, c.want) << c.text.substr(0, 60);
    EXPECT_EQ(parseJson(c.text, root), c.want == JsonReadStatus::Parsed) << c.text.substr(0, 60);
    EXPECT_EQ(errors.empty(), c.want == JsonReadStatus::Parsed) << c.text.substr(0, 60);
    if (c.want == JsonReadStatus::TooDeep) {
      EXPECT_TRUE(root.isNull());
    }
  }
}

TEST(JsonReader, FailureKeepsWhatWasReadAndSuccessReplacesTheOldValue) {
  Json::Value root(42);
  EXPECT_EQ(readJson(R"({"a": 1, "b": )", root), JsonReadStatus::Malformed);
  ASSERT_TRUE(root.isObject());
  EXPECT_EQ(root["a"].asInt(), 1);

  EXPECT_TRUE(parseJson("[\"Чек\"]", root));
  ASSERT_TRUE(root.isArray());
  EXPECT_EQ(root[0].asString(), "Чек");

  EXPECT_EQ(readJson(std::string(1000, '['), root), JsonReadStatus::TooDeep);
  EXPECT_TRUE(root.isNull());
}

// What the tolerant rules pass over is what a reader of the text would not
// see in the value: a text holding any of it is not read whole.
TEST(JsonReader, ATextIsReadWholeOnlyWhenNothingOfItIsPassedOver) {
  struct Case {
    std::string text;
    bool whole;
  };
  const Case kCases[] = {
      {R"( {"a":[1,{"b":"/*x*/"}]} )", true},
      {"\"//\"", true},
      {"\xEF\xBB\xBF{\"a\":1}", false},
      {"/*c*/{\"a\":1}", false},
      {"//c\n{\"a\":1}", false},
      {R"({"a":1 /*c*/})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"a":{"b":1,"b":1}})", false},
      {R"({"a":1} {"b":2})", false},
      {R"({"a":1} x)", false},
      {R"({"a":)", false},
      {std::string(1000, '['), false},
  };
  for (const Case& c : kCases) EXPECT_EQ(readsWhole(c.text), c.whole) << c.text.substr(0, 60);
  // The tolerant reader takes each of the passed-over forms; of a member
  // given twice, the last.
  const std::pair<const char*, int> kTaken[] = {
      {"\xEF\xBB\xBF{\"a\":1}", 1}, {"/*c*/{\"a\":1}", 1}, {"//c\n{\"a\":1}", 1}, {R"({"a":1,"a":2})", 2}};
  for (const auto& [text, a] : kTaken) {
    Json::Value root;
    ASSERT_TRUE(parseJson(text, root)) << text;
    EXPECT_EQ(root["a"].asInt(), a) << text;
  }
}

}  // namespace
}  // namespace Plix10::Utils::JsonUtils
