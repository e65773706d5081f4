/*
 * Checks the identifier table and the two parsers that split a marking code. The table tests look
 * at order, range edges and pattern texts, then compare std::regex with RegExp::match on a set of
 * awkward values. The parseTags tests compare whole lists of elements, positions included, while
 * failures go through failureOf(), which turns a thrown Exception into a pair that can be
 * compared. The parseTagsMetro cases need no table, so they show only splitting. Inputs are built
 * from shared constants, and the expected positions follow from the lengths of those constants.
 */
#include "driver/utils/gs1_parser.h"

#include <ostream>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "driver/utils/exception.h"
#include "driver/utils/reg_exp.h"

namespace Plix10::Utils {

// Readable failures: the AI, the value with the separator shown as <GS>, the position.
void PrintTo(const GS1Parser::GS1Tag& tag, std::ostream* os) {
  // GoogleTest finds PrintTo by argument-dependent lookup in the tag's own namespace. Moved into
  // the unnamed namespace below, it would no longer be found and failures would print raw bytes.
  std::string value;
  for (char c : tag.value) value += c == GS1Parser::kGroupSeparator ? std::string("<GS>") : std::string(1, c);
  *os << "{" << tag.ai << ", \"" << value << "\", " << tag.position << "}";
}

namespace {

using Tag = GS1Parser::GS1Tag;
// A std::string, so that GS + "91" joins text; adding a char to a literal would move a pointer
// instead. Keeping the escape apart also stops following hex digits such as "91" from being read
// as part of it.
const std::string GS = "\x1D";

// Error code and description of a failing parse; 0 when it succeeds.
std::pair<int, std::wstring> failureOf(const std::string& code) {
  try {
    GS1Parser::parseTags(code);
  } catch (const Exception& e) {
    // Only the driver's own Exception is turned into a result; anything else leaves the helper and
    // fails the test.
    return {e.code(), e.description()};
  }
  return {0, L""};
}

// Null means the AI has no row. The pointer refers to the static table, so it stays valid.
const GS1Parser::GS1TagDescription* rowOf(uint32_t ai) {
  for (const auto& row : GS1Parser::GS1Tags)
    if (row.ai == ai) return &row;
  return nullptr;
}

// --- The identifier table ------------------------------------------------------

TEST(GS1TagsTest, TableHasOneOrderedRowPerIdentifier) {
  const auto& tags = GS1Parser::GS1Tags;
  // A fatal check, because front() and back() below need a table that is not empty.
  ASSERT_EQ(tags.size(), 480u);
  EXPECT_EQ(tags.front().ai, 0u);
  EXPECT_EQ(tags.back().ai, 8200u);
  // Strictly less proves both the order and that no AI occurs twice.
  for (size_t i = 1; i < tags.size(); ++i) EXPECT_LT(tags[i - 1].ai, tags[i].ai) << tags[i].ai;
}

TEST(GS1TagsTest, RangeBoundariesAndRules) {
  struct Case {
    uint32_t ai;
    bool present;
    uint32_t maxLength;
    uint32_t variable;
    const char* pattern;
  };
  // Several cases stand on either side of a range's end: 3105 is the last of its range and 3106
  // must be absent. The zeros and the null pattern of absent AIs are placeholders that are never
  // compared.
  const Case kCases[] = {
      {0, true, 18, 0, R"((\d{18})$)"},
      {2, true, 14, 0, R"((\d{14})$)"},
      {3, false, 0, 0, nullptr},
      {14, false, 0, 0, nullptr},
      {91, true, 90, 1, R"re(([!-"%-/0-9:-?A-Z_a-z]{0,90})$)re"},
      {253, true, 30, 1, R"re((\d{13})([!-"%-/0-9:-?A-Z_a-z]{0,17})$)re"},
      {3100, true, 6, 0, R"((\d{6})$)"},
      {3105, true, 6, 0, R"((\d{6})$)"},
      {3106, false, 0, 0, nullptr},
      {3375, true, 6, 0, R"((\d{6})$)"},
      {3376, false, 0, 0, nullptr},
      {3380, false, 0, 0, nullptr},
      {3695, true, 6, 0, R"((\d{6})$)"},
      {3696, false, 0, 0, nullptr},
      {3919, true, 18, 1, R"((\d{3})(\d{0,15})$)"},
      {3943, true, 4, 1, R"((\d{4})$)"},
      {3944, false, 0, 0, nullptr},
      {7040, true, 4, 0, R"re((\d[!-"%-/0-9A-Z_a-z]{3})$)re"},
      {7239, true, 30, 1, R"re(([!-"%-/0-9:-?A-Z_a-z]{2,30})$)re"},
      {8010, true, 30, 1, R"(([#-/0-9A-Z]{0,30})$)"},
      {8026, true, 18, 1, R"((\d{14})(\d{2})(\d{2})$)"},
      {8200, true, 70, 1, R"re(([!-"%-/0-9:-?A-Z_a-z]{0,70})$)re"},
  };
  for (const auto& c : kCases) {
    const auto* row = rowOf(c.ai);
    ASSERT_EQ(row != nullptr, c.present) << c.ai;
    // Absent AIs stop here; there is no row to read the rule from.
    if (!row) continue;
    EXPECT_EQ(row->maxLength, c.maxLength) << c.ai;
    EXPECT_EQ(row->variable, c.variable) << c.ai;
    // Compares the text, not the pointers: the table joins its patterns from several literals,
    // while the cases spell them out whole.
    EXPECT_STREQ(row->pattern, c.pattern) << c.ai;
  }
}

TEST(GS1TagsTest, EveryPatternCompilesAndAnchorsAtTheEndOnly) {
  for (const auto& row : GS1Parser::GS1Tags) {
    const std::string pattern = row.pattern;
    EXPECT_NO_THROW(std::regex(pattern, std::regex::ECMAScript)) << row.ai;
    EXPECT_EQ(pattern.back(), '$') << row.ai;
    // A leading "^" would demand that the whole value match, while parseTags accepts a value as
    // soon as a suffix of it does.
    EXPECT_NE(pattern.front(), '^') << row.ai;
  }
}

// The parser checks values with each pattern compiled once; its verdicts must
// be the script engine's, whose RegExp defines these patterns.
TEST(GS1TagsTest, EveryPatternJudgesValuesAsTheScriptEngineDoes) {
  // The values sit around the length limits (31 characters against a limit of 30, 91 against 90)
  // and include a newline, a NUL and multi-byte letters. The last one is given its length, 7, so
  // that the bytes after the NUL are kept; its literal is split because "\0" followed by "34"
  // would be read as one octal escape.
  const std::string kValues[] = {
      "",
      "1",
      "123",
      "1234",
      "123456",
      "1234567",
      "12345678901234",
      "123456789012345678",
      "1234567890123456789012345",
      "ABC",
      "a!\"%/:?_Z",
      "12A",
      "1A23",
      "A123456",
      "123456A",
      "12345\n",
      "643Z",
      "12 34",
      "#-/09AZ",
      "Серия",
      "Ж123456",
      "123456Ж",
      std::string(31, 'x'),
      std::string(91, '7'),
      std::string("12\0"
                  "3456",
                  7),
  };
  // Many rows share a pattern, so the set leaves each distinct text to be compiled and compared
  // once.
  std::set<std::string> patterns;
  for (const auto& row : GS1Parser::GS1Tags) patterns.insert(row.pattern);
  for (const auto& pattern : patterns) {
    const std::regex compiled(pattern, std::regex::ECMAScript);
    for (const auto& value : kValues)
      EXPECT_EQ(std::regex_search(value, compiled), RegExp::match(pattern, value)) << pattern << " / " << value;
  }
}

// --- parseTags ------------------------------------------------------------------

const std::string kGtin = "04601234567893";
const std::string kSerial = "5Ab,c\"d%e?f_1";  // 13 characters of the GS1 set
const std::string kKey = "FFD0";
const std::string kSignature(44, 'x');

TEST(GS1ParserTest, SplitsAMarkingCode) {
  const std::string code = "01" + kGtin + "21" + kSerial + GS + "91" + kKey + GS + "92" + kSignature;
  // Positions count from the first AI digit: 2 + 14 puts "21" at 16; its 13 characters end at 31,
  // where the separator stands, so "91" is at 32; 2 + 4 more and a separator give 39.
  const std::vector<Tag> want = {{1, kGtin, 0}, {21, kSerial, 16}, {91, kKey, 32}, {92, kSignature, 39}};
  EXPECT_EQ(GS1Parser::parseTags(code), want);

  std::vector<Tag> shifted = want;
  // The leading separator is stepped over but still counts in the positions, so each moves by one.
  for (auto& tag : shifted) ++tag.position;
  EXPECT_EQ(GS1Parser::parseTags(GS + code), shifted);
  EXPECT_TRUE(GS1Parser::parseTags("").empty());
}

TEST(GS1ParserTest, ReadsTheShortestKnownIdentifier) {
  struct Case {
    std::string code;
    std::vector<Tag> want;
  };
  // Reading goes on until the digits name an AI: 31 and 310 are unknown, so 3103 is reached. At
  // least two digits are needed, which is why the first "0" of "00" is not yet taken for AI 0.
  const Case kCases[] = {
      {"3103000125"
       "11250101",
       {{3103, "000125", 0}, {11, "250101", 10}}},
      {"8200https://example.org/x", {{8200, "https://example.org/x", 0}}},
      {"00123456789012345675", {{0, "123456789012345675", 0}}},
      {"3932643"
       "12345" +
           GS +
           "8005"
           "000100",
       {{3932, "64312345", 0}, {8005, "000100", 13}}},
      // Fixed values need no separator, and take at most their length at the code's end.
      {"17250331"
       "10"
       "LOT7",
       {{17, "250331", 0}, {10, "LOT7", 8}}},
  };
  for (const auto& c : kCases) EXPECT_EQ(GS1Parser::parseTags(c.code), c.want) << c.code;
}

TEST(GS1ParserTest, VariableValueAtItsMaximumIsFollowedDirectlyByTheNextIdentifier) {
  // 20 is the maximum length of AI 10, so the next element is expected at 2 + 20 = 22, or at 23
  // after a separator.
  const std::string lot(20, 'L');
  // Without a separator the next AI starts right after the 20th character.
  EXPECT_EQ(GS1Parser::parseTags("10" + lot + "17250331"), (std::vector<Tag>{{10, lot, 0}, {17, "250331", 22}}));
  // With one, the separator is stepped over as usual.
  EXPECT_EQ(GS1Parser::parseTags("10" + lot + GS + "17250331"), (std::vector<Tag>{{10, lot, 0}, {17, "250331", 23}}));
  // A 21st character is not swallowed: it has to begin an identifier.
  EXPECT_EQ(failureOf("10" + lot + "U"), (std::pair<int, std::wstring>{405, L"Неизвестный тег (0)"}));
}

TEST(GS1ParserTest, Failures) {
  struct Case {
    std::string code;
    std::wstring description;
  };
  // An unknown tag reports the number read so far, which is 0 when no digit was found; a bad value
  // reports its AI without leading zeros. For "2399999" neither 23, 239 nor 2399 is known, and
  // reading stops once the number reaches 10000, the limit given by the four digits of the largest
  // AI, hence 23999.
  const Case kCases[] = {
      {"]C1"
       "01" +
           kGtin,
       L"Неизвестный тег (0)"},  // symbology identifier in front
      {"01" + kGtin.substr(0, 13), L"Значение тега 1 не прошло проверку"},
      {"172503", L"Значение тега 17 не прошло проверку"},
      // A fixed value takes its length whatever follows, separators included.
      {"172503" + GS + "10ABC", L"Значение тега 17 не прошло проверку"},
      // After a fixed value only one separator is stepped over.
      {"17250331" + GS + GS + "10ABC", L"Неизвестный тег (0)"},
      {"2399999", L"Неизвестный тег (23999)"},  // at most five digits are read
      {"01" + kGtin +
           "7007"
           "12345A",
       L"Значение тега 7007 не прошло проверку"},
      {"7230"
       "A",
       L"Значение тега 7230 не прошло проверку"},
      {"8006"
       "1234567890123"
       "45",
       L"Значение тега 8006 не прошло проверку"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(failureOf(c.code), (std::pair<int, std::wstring>{405, c.description})) << c.code;
  }
}

TEST(GS1ParserTest, PatternsMatchASuffixOfTheValue) {
  // Only the end is anchored, so leading characters outside the pattern pass.
  EXPECT_EQ(GS1Parser::parseTags("7007"
                                 "AB123456"),
            (std::vector<Tag>{{7007, "AB123456", 0}}));
  EXPECT_EQ(GS1Parser::parseTags("421"
                                 "643"
                                 "Z"),
            (std::vector<Tag>{{421, "643Z", 0}}));
  // Text outside the GS1 set passes a pattern that allows zero characters,
  // and a multi-byte character never counts as a digit.
  EXPECT_EQ(GS1Parser::parseTags("21"
                                 "Серия"),
            (std::vector<Tag>{{21, "Серия", 0}}));
  // The value ends in a letter, so no run of digits reaches its end; with the letter in front, as
  // in the next case, the last six digits are enough.
  EXPECT_EQ(failureOf("7007"
                      "123456Ж")
                .first,
            405);
  EXPECT_EQ(GS1Parser::parseTags("7007"
                                 "Ж123456")
                .at(0)
                .value,
            "Ж123456");
  // Lengths count bytes: the six bytes of AI 7006 end inside the letter.
  EXPECT_EQ(failureOf("7006"
                      "12345Ж"),
            (std::pair<int, std::wstring>{405, L"Значение тега 7006 не прошло проверку"}));
  // AI 7003 wants ten digits at the end. The value is ten bytes long, but the NUL in the middle
  // leaves only four digits after it, so this also shows that a value is not cut at a NUL.
  EXPECT_EQ(failureOf("7003" + std::string("12345\0"
                                           "6789",
                                           10))
                .first,
            405);
}

TEST(GS1ParserTest, ParsesFromSeveralThreadsAtOnce) {
  const std::string code = "01" + kGtin + "21" + kSerial + GS + "91" + kKey + GS + "92" + kSignature;
  // Parsed before the threads start, so they share a table that is already built and have one
  // result to compare with.
  const auto want = GS1Parser::parseTags(code);
  std::vector<std::thread> threads;
  // One int per thread: each thread writes only its own element, so no lock is needed.
  std::vector<int> matches(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) matches[t] += GS1Parser::parseTags(code) == want ? 1 : 0;
    });
  // The counts may be read only after the joins.
  for (auto& thread : threads) thread.join();
  for (int m : matches) EXPECT_EQ(m, 50);
}

// --- parseTagsMetro ---------------------------------------------------------------

TEST(GS1ParserTest, MetroSplitsAtSeparatorsWithTwoDigitIdentifiers) {
  struct Case {
    std::string code;
    std::vector<Tag> want;
  };
  // Text before the first separator is dropped, so "xx" yields nothing and the first AI is at 3. A
  // separator not followed by two digits is skipped up to the next one, and fewer than two
  // characters after a separator end the parse with what was found. An AI with nothing behind it
  // gives an empty value.
  const Case kCases[] = {
      {"0104601234567893", {}},
      {"", {}},
      {"xx" + GS + "01" + kGtin + GS + "21ABC", {{1, kGtin, 3}, {21, "ABC", 20}}},
      {GS + "91KEY" + GS + "9", {{91, "KEY", 1}}},
      {GS + "91KEY" + GS, {{91, "KEY", 1}}},
      {GS + "AB123" + GS + "93x", {{93, "x", 7}}},
      {GS + "10" + GS + "11", {{10, "", 1}, {11, "", 4}}},
  };
  for (const auto& c : kCases) EXPECT_EQ(GS1Parser::parseTagsMetro(c.code), c.want) << c.code;
}

}  // namespace
}  // namespace Plix10::Utils
