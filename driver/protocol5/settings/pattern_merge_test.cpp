// A pattern setting as a form object and as a descriptor, and the merge of
// the pattern into a settings form, compared as text.
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "driver/params/json_utils.h"
#include "driver/protocol5/settings/pattern_descriptors.h"
#include "driver/protocol5/settings/pattern_parameters.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// A failed load is reported with the document's text, but the pattern is returned all the same.
// The result owns its settings, so callers keep it in a local variable for as long as they use a
// pointer from getSettigs.
std::unique_ptr<PatternParameters> patternOf(const std::string& document) {
  auto pattern = std::make_unique<PatternParameters>();
  EXPECT_TRUE(pattern->loadFromString(Utils::Encodings::utf8_to_wstr(document))) << document;
  return pattern;
}

// The argument is pasted in as raw JSON and must be a complete object. Name, number, address and
// group are all filled in, because unmarshal stops at the first of them that is missing and would
// never reach "param".
std::string settingJson(const std::string& param) {
  return R"({"settings": [{"name": "Уровень", "number": 71, "address": 5, "group": 3, "param": )" + param + "}]}";
}

// Drops the newline that the writer puts at the end, so expected objects can be written without
// it.
std::string compact(const Json::Value& value) {
  std::string text = Utils::JsonUtils::jsonToCStringFast(value);
  text.pop_back();
  return text;
}

TEST(PatternSettingsForm, EachEditorKindGivesItsObject) {
  struct Case {
    const char* param;
    const char* object;
  };
  // Values come out by ascending key although the document gives 4 before 1. A spin box shows a
  // range only if the document has one, while a colour has 0 to 16777215 without being told.
  // "decPlaces" sets the number of digit classes after the point: 3 gives three, and 0 leaves just
  // the point.
  const Case kCases[] = {
      {R"({"ui": "nothing"})", R"({"fromPattern":true,"is_cliche":false,"name":"Уровень","number":71})"},
      {R"({"ui": "spinbox", "var": {"min": 1, "max": 9}})",
       R"({"fromPattern":true,"is_cliche":false,"max":9,"min":1,"name":"Уровень","number":71,"type":"int"})"},
      {R"({"ui": "spinbox"})", R"({"fromPattern":true,"is_cliche":false,"name":"Уровень","number":71,"type":"int"})"},
      {R"({"ui": "color"})",
       R"({"fromPattern":true,"is_cliche":false,"max":16777215,"min":0,"name":"Уровень","number":71,"type":"color"})"},
      {R"({"ui": "list", "var": {"values": [{"key": 4, "value": 0, "description": "b"}, {"key": 1, "value": 3, "description": "a"}]}})",
       R"({"fromPattern":true,"is_cliche":false,"name":"Уровень","number":71,"type":"list","values":[{"description":"a","key":1},{"description":"b","key":4}]})"},
      {R"({"ui": "list", "var": {"values": []}})",
       R"({"fromPattern":true,"is_cliche":false,"name":"Уровень","number":71,"type":"list","values":[]})"},
      {R"({"ui": "list"})", R"({"fromPattern":true,"is_cliche":false,"name":"Уровень","number":71,"type":"list"})"},
      {R"({"ui": "text", "var": {"maxLength": 12, "decPlaces": 3}})",
       R"({"fromPattern":true,"is_cliche":false,"max_length":12,"name":"Уровень","number":71,"type":"string","validator":"^[0-9]+\\.[0-9][0-9][0-9]$"})"},
      {R"({"ui": "text", "var": {"decPlaces": 0}})",
       R"({"fromPattern":true,"is_cliche":false,"name":"Уровень","number":71,"type":"string","validator":"^[0-9]+\\.$"})"},
      {R"({"ui": "checkbox"})",
       R"({"fromPattern":true,"is_cliche":false,"name":"Уровень","number":71,"type":"bool","values":[{"description":"Нет","key":0},{"description":"Да","key":1}]})"},
      {R"({"ui": "ip"})",
       R"({"fromPattern":true,"is_cliche":false,"max_length":15,"name":"Уровень","number":71,"type":"string","validator":"IPv4"})"},
  };
  for (const auto& c : kCases) {
    const auto pattern = patternOf(settingJson(c.param));
    EXPECT_EQ(compact(pattern->getSettigs(0)->toGUISection()), c.object) << c.param;
  }
}

TEST(PatternSettingsDescriptor, FillsTheDescriptorFromTheSetting) {
  // The values are given as 9, 1, 4 and the bits as 4, 5, 7, so the checks below can tell sorting
  // from copying, and the last bit from a count of bits.
  const auto pattern = patternOf(settingJson(
      R"({"type": "bit", "ui": "list", "bits": [4, 5, 7], "var": {"min": 2, "max": 8, "values": [
           {"key": 9, "value": 90, "description": "девять"}, {"key": 1, "value": 10, "description": "один"},
           {"key": 4, "value": 40, "description": "четыре"}]}})"));
  PatternDescriptor descriptor = makePatternDescriptor();
  pattern->getSettigs(0)->toKKTParam(*descriptor);
  EXPECT_EQ(descriptor->number, 71);
  EXPECT_STREQ(descriptor->name, L"Уровень");
  // A pattern setting's address becomes one of kind "user", with the number from the document
  // after the colon.
  EXPECT_STREQ(descriptor->address, "user:5");
  EXPECT_STREQ(descriptor->uiType, "list");
  EXPECT_EQ(descriptor->type, 3);
  EXPECT_EQ(descriptor->firstBit, 4);
  EXPECT_EQ(descriptor->lastBit, 7);
  EXPECT_EQ(descriptor->minValue, 2);
  EXPECT_EQ(descriptor->maxValue, 8);
  EXPECT_FALSE(descriptor->hidden);
  EXPECT_FALSE(descriptor->secret);
  const KKTParameter::Value* v = descriptor->values;
  EXPECT_EQ(std::make_tuple(v[0].key, v[0].deviceValue, std::wstring(v[0].text)),
            std::make_tuple(1, 10, std::wstring(L"один")));
  EXPECT_EQ(std::make_tuple(v[1].key, v[1].deviceValue, std::wstring(v[1].text)),
            std::make_tuple(4, 40, std::wstring(L"четыре")));
  EXPECT_EQ(std::make_tuple(v[2].key, v[2].deviceValue, std::wstring(v[2].text)),
            std::make_tuple(9, 90, std::wstring(L"девять")));
  // The entry after the last value is the end mark that readers of the list stop at.
  EXPECT_EQ(v[3].key, -1);
  EXPECT_EQ(v[3].text, nullptr);

  struct Case {
    const char* type;
    int encoding;
  };
  // Each row loads a setting with nothing but a type. "other" isn't a known type, so the 77 set
  // beforehand must survive.
  const Case kTypes[] = {{"int", 0}, {"string", 4}, {"date", 6}, {"color", 22}, {"bit", 3}, {"other", 77}};
  for (const auto& c : kTypes) {
    const auto typed = patternOf(settingJson(std::string(R"({"type": ")") + c.type + R"("})"));
    PatternDescriptor typedDescriptor = makePatternDescriptor();
    typedDescriptor->type = 77;  // what the caller set stays for an unknown type
    // A literal is fine here: the descriptor's deleter frees the name, the address and the value
    // texts, but not uiType.
    typedDescriptor->uiType = "caller's";
    typed->getSettigs(0)->toKKTParam(*typedDescriptor);
    EXPECT_EQ(typedDescriptor->type, c.encoding) << c.type;
    EXPECT_STREQ(typedDescriptor->uiType, "caller's") << c.type;
  }
}

TEST(PatternSettingsDescriptor, KeepsTheFirst31ValuesAndTheEndEntry) {
  std::string values;
  // Keys are added from 40 down to 1, so the order of the two steps shows. Sorting before cutting
  // keeps 1 to 31; cutting first would leave 10 to 40.
  for (int key = 40; key > 0; --key) {
    values += (values.empty() ? "" : ",") + std::string(R"({"key": )") + std::to_string(key) +
              R"(, "value": 1, "description": "v"})";
  }
  const auto pattern = patternOf(settingJson(R"({"ui": "list", "var": {"values": [)" + values + "]}}"));
  PatternDescriptor descriptor = makePatternDescriptor();
  pattern->getSettigs(0)->toKKTParam(*descriptor);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(descriptor->values[i].key, i + 1);
  EXPECT_EQ(descriptor->values[31].key, -1);
  EXPECT_EQ(descriptor->values[31].text, nullptr);
}

TEST(PatternMerge, WithoutPatternSettingsTheFormComesBackByteForByte) {
  // The odd spaces are deliberate: parsing and writing the form again would lose them, so equality
  // proves that the text was copied.
  const unsigned char form[] = "[ {\"section\" : \"1 Основные\"} ]";
  const auto pattern = patternOf(R"({"registers": [{"name": "R"}]})");
  const std::vector<unsigned char> merged = pattern->mergeGUISettings(form, {});
  // sizeof counts the terminating zero, which the merged form must carry too.
  EXPECT_EQ(merged, std::vector<unsigned char>(form, form + sizeof form));
}

TEST(PatternMerge, PlacesPatternSettingsAndDropsTheRegistersOwnSettings) {
  // Each section has its own part: the first holds an old 71 and a 9, the second has the right
  // group number but no parameters, the third is the first usable one for group 3, and the last
  // has no title.
  const unsigned char form[] =
      R"j([{"parameters":[{"is_cliche":false,"name":"A","number":71,"type":"string"},{"number":9}],"section":"1 Основные"},
          {"section":"3 Оплаты"},
          {"parameters":[{"number":46},{"number":32775}],"section":"3 Третья"},
          {"parameters":[{"number":184}],"section":"9 Клише"},
          {"x":1}])j";
  // Only the address kind decides what is dropped. Setting 46 goes because its address starts with
  // "user"; 184 stays as a cliché. Number 32775 stays as well, since the map is searched by
  // setting number and has no such entry.
  KKTParameter userFlags{}, cliche{}, group{};
  userFlags.address = "user:32775";
  cliche.address = "cliche:1";
  group.address = "0:40:68:100:2";
  const std::map<int, const KKTParameter*> parameters = {{46, &userFlags}, {184, &cliche}, {71, &group}};
  // Setting 9 names a group that no section has, so its old entry is removed and nothing takes its
  // place.
  const auto pattern = patternOf(R"({"settings": [
      {"name": "Уровень", "number": 71, "address": 5, "group": 3, "param": {"ui": "spinbox", "var": {"min": 1, "max": 9}}},
      {"name": "Вне формы", "number": 9, "address": 6, "group": 99, "param": {"ui": "checkbox"}}]})");

  const std::vector<unsigned char> merged = pattern->mergeGUISettings(form, parameters);
  ASSERT_FALSE(merged.empty());
  EXPECT_EQ(merged.back(), 0);
  // Leaves out the terminating zero just checked, so the rest can be compared as a string.
  const std::string text(merged.begin(), merged.end() - 1);
  // The null members come from reading with inserting access: "parameters" in the second section,
  // "section" in the last one, and "fromPattern" in the entries that the user-setting pass looked
  // at and kept.
  EXPECT_EQ(text,
            R"j([{"parameters":[],"section":"1 Основные"},{"parameters":null,"section":"3 Оплаты"},)j"
            R"j({"parameters":[{"fromPattern":null,"number":32775},)j"
            R"j({"fromPattern":true,"is_cliche":false,"max":9,"min":1,"name":"Уровень","number":71,"type":"int"}],)j"
            R"j("section":"3 Третья"},{"parameters":[{"fromPattern":null,"number":184}],"section":"9 Клише"},)j"
            R"j({"section":null,"x":1}])j"
            "\n");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
