/*
 * Checks the type names along their two routes, C++ types settled at compile time and JSON values
 * examined at run time, and then the table of names itself. The JSON cases go through
 * parseJsonStrict first, so they depend on the parser as well as on the naming.
 */
#include "services/platform/go_type_name.h"

#include <map>

#include <gtest/gtest.h>

#include "services/platform/json_reader.h"

namespace Plix10::Services {
namespace {

using namespace std::chrono_literals;

// Signed and unsigned integers are named by their size, so the plain int literal -1 is expected as
// "int32" and not as Go's "int".
TEST(GoTypeName, FixedTypesPrintAsGoPrintsThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {goTypeName(nullptr), "<nil>"},
      {goTypeName(true), "bool"},
      {goTypeName(int8_t{-1}), "int8"},
      {goTypeName(int16_t{-1}), "int16"},
      {goTypeName(-1), "int32"},
      {goTypeName(int64_t{-1}), "int64"},
      {goTypeName(-1LL), "int64"},
      {goTypeName(uint8_t{255}), "uint8"},
      {goTypeName(std::byte{1}), "uint8"},
      {goTypeName(uint16_t{1}), "uint16"},
      {goTypeName(1u), "uint32"},
      {goTypeName(uint64_t{1}), "uint64"},
      {goTypeName(size_t{1}), "uint64"},
      {goTypeName(0.1f), "float32"},
      {goTypeName(0.1), "float64"},
      {goTypeName(std::string("x")), "string"},
      {goTypeName(std::string_view("x")), "string"},
      {goTypeName("literal"), "string"},
      {goTypeName(std::vector<uint8_t>{1, 2}), "[]uint8"},
      {goTypeName(std::vector<std::byte>{}), "[]uint8"},
      {goTypeName(std::vector<std::string>{}), "[]string"},
      {goTypeName(std::vector<std::vector<int64_t>>{}), "[][]int64"},
      {goTypeName(std::chrono::system_clock::now()), "time.Time"},
      {goTypeName(1500ms), "time.Duration"},
  };
  // Several rows share a name, so a failure is reported by its index in the list.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(GoTypeName, DecodedJsonTakesTheKindsOfGosDecoder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "<nil>"},
      {"true", "bool"},
      // Go decodes every JSON number into float64, integers included.
      {"3", "float64"},
      {"-3", "float64"},
      {"18446744073709551615", "float64"},
      {"2.5", "float64"},
      {"\"text\"", "string"},
      {"[1, \"a\"]", "[]interface {}"},
      {"[]", "[]interface {}"},
      {"{\"a\": 1}", "map[string]interface {}"},
      {"{}", "map[string]interface {}"},
  };
  // The ASSERT stops the test before a failed parse could be dereferenced.
  for (const auto& [json, expected] : cases) {
    auto value = parseJsonStrict(json);
    ASSERT_TRUE(value.ok()) << json;
    EXPECT_EQ(goTypeName(*value), expected) << json;
  }
  // A value made in code, not parsed, names its kind the same way.
  EXPECT_EQ(goTypeName(Json::Value(Json::objectValue)), "map[string]interface {}");
  EXPECT_EQ(goTypeName(Json::Value()), "<nil>");
}

// The loop relies on Nil being first, Duration last and the values between them having no gaps; a
// kind added after Duration would not be visited.
TEST(GoTypeName, EveryKindHasItsOwnName) {
  std::map<std::string, GoKind> seen;
  for (int i = static_cast<int>(GoKind::Nil); i <= static_cast<int>(GoKind::Duration); ++i) {
    const auto kind = static_cast<GoKind>(i);
    // emplace leaves an existing entry alone and returns false in fresh, which is how a repeated
    // name shows.
    const auto [place, fresh] = seen.emplace(goKindName(kind), kind);
    EXPECT_TRUE(fresh) << goKindName(kind) << " spells two kinds";
  }
  // goKindOf picks a sized kind even for int, so these two names are checked straight from the
  // table.
  EXPECT_STREQ(goKindName(GoKind::Int), "int");
  EXPECT_STREQ(goKindName(GoKind::Uint), "uint");
}

}  // namespace
}  // namespace Plix10::Services
