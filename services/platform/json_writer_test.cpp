/*
 * Compares the writer's output with exact expected texts and checks what the strict reader takes
 * and refuses. Escapes and number forms are tested through the free functions with tables of
 * cases, commas and member order through one chained document. The reader's cases include near
 * misses, so that its own scan is shown not to refuse too much.
 */
#include "services/platform/json_writer.h"

#include <cmath>

#include <gtest/gtest.h>

#include "services/platform/json_reader.h"

namespace Plix10::Services {
namespace {

TEST(JsonWriter, StringsEscapedAsGoDoes) {
  struct Case {
    std::string in;
    const char* html;
    const char* plain;
  };
  // The literal is split after \xff because "a" would otherwise be read as another hex digit of
  // the escape. The "a" also shows that a bad byte does not swallow its neighbour, and the last
  // \xC3 is a sequence cut off by the end. Code 0x7f stays as it is, since only codes below 0x20
  // count as controls.
  const Case kCases[] = {
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"<a&b>", R"("\u003ca\u0026b\u003e")", R"("<a&b>")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\"", "\"\\u0001\\u001f\x7f\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")", R"("\u2028|\u2029")"},
      {"Ошибка", "\"Ошибка\"", "\"Ошибка\""},
      {"\xff"
       "a\xC3",
       R"("\ufffda\ufffd")", R"("\ufffda\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},                  // overlong "/"
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : kCases) {
    std::string html, plain;
    appendJsonString(html, c.in);
    appendJsonString(plain, c.in, {.html = false});
    EXPECT_EQ(html, c.html) << c.in;
    EXPECT_EQ(plain, c.plain) << c.in;
  }
}

TEST(JsonWriter, NumbersInGoShortestForm) {
  struct Case {
    double in;
    const char* want;
  };
  // Both limits of the fixed form are tested from each side: 1e20 and 1e-6 stay fixed, 1e21 and
  // 1e-7 take an exponent.
  const Case kCases[] = {
      {0, "0"},        {1, "1"},           {-1.5, "-1.5"}, {0.1, "0.1"},         {1e20, "100000000000000000000"},
      {1e21, "1e+21"}, {1e-6, "0.000001"}, {1e-7, "1e-7"}, {1.5e-10, "1.5e-10"}, {123456789.125, "123456789.125"},
      {NAN, "null"},   {INFINITY, "null"},
  };
  for (const auto& c : kCases) {
    std::string out;
    appendJsonNumber(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(JsonWriter, MembersInTheOrderWritten) {
  JsonWriter writer;
  // The names are out of alphabetical order, so a sorting writer would fail. The empty object
  // inside the array checks that closing a container returns to its parent's comma state, and the
  // largest 64-bit unsigned number would turn negative if it passed through a signed type.
  writer.beginObject()
      .key("z")
      .value(1)
      .key("a")
      .beginArray()
      .value("x")
      .value(true)
      .null()
      .beginObject()
      .endObject()
      .endArray()
      .key("m")
      .value(18446744073709551615ULL)
      .key("b")
      .bytes({'h', 'i', '!', '?'})
      .key("r")
      .raw("{\"k\":1}")
      .key("n")
      .value(-7LL)
      .endObject();
  EXPECT_EQ(writer.text(),
            R"({"z":1,"a":["x",true,null,{}],"m":18446744073709551615,"b":"aGkhPw==","r":{"k":1},"n":-7})");
  EXPECT_EQ(writer.text(true), writer.text() + "\n");
  JsonWriter empty;
  empty.beginArray().endArray();
  EXPECT_EQ(empty.text(), "[]");
}

TEST(JsonReader, StrictAndWhole) {
  // "1e-07" and the string "01" both hold a zero followed by a digit and must still be accepted.
  auto good = parseJsonStrict(R"({"a":[1,2],"a":3,"s":"\u003c","n":[0,-0.5,1e-07,10,"01"]})");
  ASSERT_TRUE(good.ok()) << errorText(good.error());
  EXPECT_EQ((*good)["a"].asInt(), 3);  // the last of repeated names, as Go
  EXPECT_EQ((*good)["s"].asString(), "<");
  EXPECT_TRUE(parseJsonStrict("42").ok());

  // The last three, two leading zeros and a raw line feed in a string, are for the reader's own
  // scan; the others are left to jsoncpp.
  for (const char* bad :
       {"", "{", "{\"a\":1} x", "{\"a\":1,}", "// c\n{}", "{'a':1}", "[1,]", "{\"a\":01}", "-01", "[\"a\nb\"]"}) {
    auto parsed = parseJsonStrict(bad);
    EXPECT_FALSE(parsed.ok()) << bad;
  }
  auto trailing = parseJsonStrict("{\"a\":1}\n{");
  ASSERT_FALSE(trailing.ok());
  EXPECT_NE(errorText(trailing.error()).find("Line 2"), std::string::npos) << errorText(trailing.error());
}

}  // namespace
}  // namespace Plix10::Services
