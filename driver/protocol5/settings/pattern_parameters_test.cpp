/*
 * Feeds JSON texts to PatternParameters and checks the model through its counts, lookups and
 * compact query strings. Most tests parse a text first and hand the value to unmarshal, so a
 * reading error shows up as an exception. The loader tests go through loadFromString and
 * loadFromFile instead, where failure is a false result. The documents leave out members, repeat
 * keys and use unknown words on purpose, to pin down which default each gap reads as.
 */
#include "driver/protocol5/settings/pattern_parameters.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "driver/params/json_reader.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// A parse failure is recorded with EXPECT, not ASSERT, so the caller still gets a value and the
// test runs on.
Json::Value parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Utils::JsonUtils::parseJson(text, value)) << text;
  return value;
}

// Matching is exact, so "Int" misses the table and reads as 0, just as the empty word does.
TEST(PatternTypes, WordsAndTheirTexts) {
  struct Case {
    int (*convert)(const std::string&);
    const char* word;
    int number;
  };
  const Case kCases[] = {
      {ppTypes::strToType, "int", 1},        {ppTypes::strToType, "date", 3},
      {ppTypes::strToType, "bit", 5},        {ppTypes::strToType, "Int", 0},
      {ppTypes::strToType, "data", 0},       {ppTypes::strToType, "", 0},
      {ppTypes::strToTypeUI, "ip", 6},       {ppTypes::strToTypeUI, "checkbox", 5},
      {ppTypes::strToTypeUI, "ipv4", 0},     {ppTypes::strToRegType, "double", 3},
      {ppTypes::strToRegType, "float", 0},   {ppTypes::strToSubAddr, "department", 3},
      {ppTypes::strToSubAddr, "unknown", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.convert(c.word), c.number) << c.word;
  // Type 3 is read from "date" but printed as "data", and "data" itself reads as 0, so printed
  // words cannot be fed back in.
  EXPECT_EQ(ppTypes::settingsTypeToStr(3), "data");
  EXPECT_EQ(ppTypes::settingsTypeToStr(0), "");
  // 6 is the first number past PP_BIT, the last setting type.
  EXPECT_EQ(ppTypes::settingsTypeToStr(6), "");
  EXPECT_EQ(ppTypes::regTypeToStr(2), "string");
  EXPECT_EQ(ppTypes::regTypeToStr(-1), "");
}

// With no tags listed, hasTag accepts any number. One listed tag is enough to turn it into a real
// lookup, as the next test shows.
TEST(PatternParameters, AnEmptyDocumentGivesAnEmptyModelThatHasEveryTag) {
  PatternParameters pattern;
  pattern.unmarshal(parse("{}"));
  EXPECT_EQ(pattern.getId(), 0u);
  EXPECT_EQ(pattern.getDateTime(), L"");
  EXPECT_EQ(pattern.settingsCount() + pattern.registersCount() + pattern.tagsCount(), 0u);
  EXPECT_TRUE(pattern.hasTag(1008));
  EXPECT_EQ(pattern.registersAsStr(), L"[]");
  EXPECT_EQ(pattern.settingsDescriptionAsStr(), L"[]");
}

TEST(PatternParameters, ReadsSettingsRegistersAndTags) {
  PatternParameters pattern;
  pattern.unmarshal(parse(R"j({
    "dateTime": "2026-01-15 10:30", "id": 7,
    "settings": [
      {"name": "Уровень", "description": "d", "number": 500, "address": 12, "group": 3,
       "param": {"type": "bit", "ui": "list", "bits": [4, 7],
                 "var": {"values": [{"key": 2, "value": 7, "description": "a"}, {"key": 1, "value": 9, "description": "b"},
                                    {"key": 2, "value": 8, "description": "c"}, {}],
                         "min": 1, "mask": "99", "max": 9, "maxLength": 3, "decPlaces": 2}}},
      {"name": "Без группы", "description": "x", "number": 501, "address": 13, "param": {"type": "int"}},
      {"name": "Дата", "number": 502, "address": 14, "group": 1, "param": {"type": "date"}}],
    "registers": [
      {"name": "R", "address": 1, "number": 5, "type": "int",
       "UISubAddress": [{"number": 0, "type": "receipt"}, {"number": 2}, {"type": "payment"}, {"number": 3, "type": "payment"}]},
      {"name": "F", "description": "плавающий", "address": 2, "number": 5, "type": "float"},
      {"name": "Half", "address": 3}],
    "tags": [{"name": "T", "number": 1008}, {"name": "U"}]})j"));

  EXPECT_EQ(pattern.getDateTime(), L"2026-01-15 10:30");
  EXPECT_EQ(pattern.getId(), 7u);
  ASSERT_EQ(pattern.settingsCount(), 3u);
  // The reference points into the model, which owns the record, so it must not be used after
  // another unmarshal or clear.
  const PatternSettings& first = *pattern.getSettigs(0);
  EXPECT_EQ(first.getName(), L"Уровень");
  EXPECT_EQ(first.getGroupNum(), 3u);
  EXPECT_EQ(first.getType(), PP_BIT);
  EXPECT_EQ(first.getTypeUI(), UI_LIST);
  EXPECT_EQ(first.getBits(), (std::vector<uint32_t>{4, 7}));
  // Always maxLength, max, min, decPlaces, mask, values.
  ASSERT_EQ(first.varParamsCount(), 6u);
  // The expected numbers are the VarParam kinds, which here equal the positions although the
  // document names values first and min before max.
  const int kOrder[] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(first.getVarParam(i)->getName(), kOrder[i]);
  // The cast is valid only because slot 5 holds the kValues kind, which the loop above has
  // checked.
  const auto& values = static_cast<const varParamValues&>(*first.getVarParam(5));
  ASSERT_EQ(values.count(), 3u);  // the element without members reads as key 0
  std::list<uint32_t> keys;
  EXPECT_TRUE(values.getKeys(keys));
  // Four elements leave three keys: the second key 2 (value 8, "c") is dropped in favour of the
  // first (7, "a"), and the map sorts the rest.
  EXPECT_EQ(keys, (std::list<uint32_t>{0, 1, 2}));
  int32_t value = 0;
  std::wstring description;
  EXPECT_TRUE(values.getValue(2, value, description));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(description, L"a");
  EXPECT_FALSE(values.getValue(3, value, description));

  // A missing group stops the record but keeps what came before.
  const PatternSettings& second = *pattern.getSettigs(1);
  // Number and address come before the group and survive. The param comes after it, so the type
  // stays 0 although the document says "int".
  EXPECT_EQ(second.getNumber(), 501u);
  EXPECT_EQ(second.getAddress(), 13u);
  EXPECT_EQ(second.getDescription(), L"x");
  EXPECT_EQ(second.getGroupNum(), 0u);
  EXPECT_EQ(second.getType(), 0);
  EXPECT_EQ(second.varParamsCount(), 0u);
  // Index 3 equals the count and is the first one out of range.
  EXPECT_EQ(pattern.getSettigs(3), nullptr);

  PatternRegister reg;
  ASSERT_TRUE(pattern.getRegisterByNumber(5, reg));
  EXPECT_EQ(reg.getName(), L"R");  // the earlier of two with the same number
  EXPECT_EQ(reg.getSubAddress(0), SA_RECEIPT);
  // No element names slot 1, and the payment element without a number does not displace the
  // receipt in slot 0.
  EXPECT_EQ(reg.getSubAddress(1), 0);
  EXPECT_EQ(reg.getSubAddress(2), 0);  // present without a type
  EXPECT_EQ(reg.getSubAddress(3), 0);  // the fourth slot does not exist
  EXPECT_FALSE(pattern.getRegisterByNumber(6, reg));
  // The marker name shows that a failed lookup leaves the caller's object untouched.
  reg.setName(L"unchanged");
  EXPECT_FALSE(pattern.getRegister(3, reg));
  EXPECT_EQ(reg.getName(), L"unchanged");
  EXPECT_TRUE(pattern.hasTag(1008));
  EXPECT_FALSE(pattern.hasTag(1009));
  EXPECT_TRUE(pattern.hasTag(0));  // the tag without a number

  // "float" is not a register type word, so it reads as 0 and prints as an empty text. Members
  // come out sorted by name, which makes comparison with a fixed text possible.
  EXPECT_EQ(pattern.registersAsStr(),
            L"[{\"name\":\"R\",\"number\":5,\"type\":\"int\"},{\"name\":\"F\",\"number\":5,\"type\":\"\"},"
            L"{\"name\":\"Half\",\"number\":0,\"type\":\"\"}]");
  // Both sides are cut to 80 characters, which ends the comparison just before the quote that
  // closes the second description.
  EXPECT_EQ(pattern.registersDescriptionAsStr().substr(0, 80),
            std::wstring(
                L"[{\"description\":\"\",\"name\":\"R\",\"number\":5,\"type\":\"int\"},{\"description\":\"плавающий\"")
                .substr(0, 80));
  EXPECT_EQ(
      pattern.tagsDescriptionAsStr(),
      L"[{\"description\":\"\",\"name\":\"T\",\"number\":1008},{\"description\":\"\",\"name\":\"U\",\"number\":0}]");
  // The second type is empty because reading stopped at the missing group, before param was
  // reached.
  EXPECT_EQ(pattern.settingsDescriptionAsStr(),
            L"[{\"description\":\"d\",\"name\":\"Уровень\",\"number\":500,\"type\":\"bit\"},"
            L"{\"description\":\"x\",\"name\":\"Без группы\",\"number\":501,\"type\":\"\"},"
            L"{\"description\":\"\",\"name\":\"Дата\",\"number\":502,\"type\":\"data\"}]");
}

// The record that fails is counted too: in the first case "b" breaks on its number, yet two
// settings remain. A negative number and an object in place of a name break the reading in the
// same way.
TEST(PatternParameters, AWrongMemberTypeStopsWithWhatWasReadBefore) {
  struct Case {
    const char* document;
    size_t settings;
  };
  const Case kCases[] = {
      {R"({"settings": [{"name": "a", "number": 1, "address": 1, "group": 1, "param": {}},
                        {"name": "b", "number": "два"}]})",
       2},
      {R"({"settings": [{"name": "a", "number": -1}]})", 1},
      {R"({"settings": [{"name": {"x": 1}}]})", 1},
  };
  for (const auto& c : kCases) {
    PatternParameters pattern;
    EXPECT_ANY_THROW(pattern.unmarshal(parse(c.document))) << c.document;
    EXPECT_EQ(pattern.settingsCount(), c.settings) << c.document;
    // The same document through the loader: the exception is turned into false.
    EXPECT_FALSE(pattern.loadFromString(Utils::Encodings::utf8_to_wstr(c.document))) << c.document;
  }
  // A new document replaces the old one wholesale.
  PatternParameters pattern;
  pattern.unmarshal(parse(R"({"tags": [{"name": "T"}], "id": 3})"));
  // The second document has no id, so the 3 from the first must fall back to 0 and not linger.
  pattern.unmarshal(parse(R"({"registers": [{"name": "R"}]})"));
  EXPECT_EQ(pattern.tagsCount(), 0u);
  EXPECT_EQ(pattern.registersCount(), 1u);
  EXPECT_EQ(pattern.getId(), 0u);
}

TEST(PatternParameters, LoadersFromTextAndFile) {
  PatternParameters pattern;
  // Not JSON at all: an empty pattern, still a success.
  EXPECT_TRUE(pattern.loadFromString(L"не JSON"));
  EXPECT_EQ(pattern.settingsCount(), 0u);
  // Cut off: what the reader built before the cut.
  EXPECT_TRUE(pattern.loadFromString(LR"({"id": 4, "tags": [{"name": "T", "number": 1}, {"name": "U", "num)"));
  EXPECT_EQ(pattern.getId(), 4u);
  // Only the complete tag is required; whether the half-read one is kept is left open.
  EXPECT_GE(pattern.tagsCount(), 1u);

  const std::string folder = ::testing::TempDir();
  const std::wstring good = Utils::Encodings::utf8_to_wstr(folder + "pattern_good.json");
  const std::wstring cut = Utils::Encodings::utf8_to_wstr(folder + "pattern_cut.json");
  {
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before loadFromFile opens it.
    std::ofstream(Utils::Encodings::wstr_to_utf8(good)) << R"({"id": 9, "tags": [{"name": "T"}]})";
    std::ofstream(Utils::Encodings::wstr_to_utf8(cut)) << R"({"id": 9, "tags": [)";
  }
  EXPECT_TRUE(pattern.loadFromFile(good));
  EXPECT_EQ(pattern.getId(), 9u);
  // Unlike loadFromString, the file loader rejects a text that is cut off.
  EXPECT_FALSE(pattern.loadFromFile(cut));
  EXPECT_FALSE(pattern.loadFromFile(good + L".missing"));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
