/*
 * Exercises the string helpers mostly through tables of inputs and expected texts, with single
 * checks for the wide overloads. The variable tests run in a fixture that prepares and removes
 * environment variables, since those are shared by the whole process. The formatting tests
 * concentrate on lengths around the first buffer size, embedded zeros and conversion errors.
 */
#include "driver/utils/string_utils.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Plix10::Utils::StringUtils {
namespace {

using Strings = std::vector<std::string>;
using WStrings = std::vector<std::wstring>;

// The repeated "a" collapses into one member. The terminating zero of the literal is not part of
// the string, so an empty set does not contain it.
TEST(SymbolSetTest, MembershipOfEveryCharacterOfTheText) {
  const SymbolSet<wchar_t> set(L"ab;a");
  EXPECT_TRUE(set.contains(L'a'));
  EXPECT_TRUE(set.contains(L';'));
  EXPECT_FALSE(set.contains(L'c'));
  EXPECT_FALSE(SymbolSet<char>("").contains('\0'));
}

TEST(StringUtilsTest, Join) {
  EXPECT_EQ(join(Strings{"a", "b"}, ", "), "a, b");
  EXPECT_EQ(join(Strings{}, ", "), "");
  // One empty part looks the same as no parts; only from two parts on does a separator appear.
  EXPECT_EQ(join(Strings{""}, ", "), "");
  EXPECT_EQ(join(Strings{"", ""}, ","), ",");
  EXPECT_EQ(join(Strings{"a", "b", "c"}, ""), "abc");
  EXPECT_EQ(join(WStrings{L"строка 1", L"строка 2"}, L"\n"), L"строка 1\nстрока 2");
}

TEST(StringUtilsTest, Split) {
  struct Case {
    const char* text;
    const char* separators;
    bool keepEmpty;
    Strings want;
  };
  // "a;;b;" has three separators and so four pieces when empty ones are kept. The last case has no
  // separators at all, which leaves the text whole.
  const Case cases[] = {
      {"a;;b;", ";", true, {"a", "", "b", ""}},
      {"a;;b;", ";", false, {"a", "b"}},
      {"", ";", true, {""}},
      {"", ";", false, {}},
      {"k=v, x", "=, ", false, {"k", "v", "x"}},
      {";a", ";", true, {"", "a"}},
      {"a;b", "", true, {"a;b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split(c.text, c.separators, c.keepEmpty), c.want) << c.text << " keep=" << c.keepEmpty;
  }
  EXPECT_EQ(split(std::wstring(L"1.2.3"), L".", false), (WStrings{L"1", L"2", L"3"}));
}

TEST(StringUtilsTest, Trim) {
  struct Case {
    const char* text;
    bool fromStart;
    bool fromEnd;
    const char* want;
  };
  const Case cases[] = {
      {"  x  ", true, false, "x  "}, {"  x  ", false, true, "  x"}, {"  x  ", true, true, "x"},
      {"   ", true, false, ""},      {"   ", false, true, ""},      {"   ", false, false, "   "},
      {"", true, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(std::string(c.text), c.fromStart, c.fromEnd, " "), c.want)
        << "'" << c.text << "' " << c.fromStart << c.fromEnd;
  }
  EXPECT_EQ(trim(std::wstring(L"{x-1}"), true, true, L"{}-"), L"x-1");
  // With no symbols to drop, even spaces stay.
  EXPECT_EQ(trim(std::wstring(L"  x"), true, true, L""), L"  x");
}

TEST(StringUtilsTest, Replace) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* want;
  };
  // "aa" with a replacement that contains the search text shows that insertions are skipped. "aaa"
  // shows the scan going left to right: the first two letters become "b" and the third is left
  // over.
  const Case cases[] = {
      {"a-b-c", "-", "", "abc"}, {"aa", "a", "aa", "aaaa"}, {"aaa", "aa", "b", "ba"},
      {"abc", "", "x", "abc"},   {"abc", "z", "x", "abc"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    replace(text, c.search, c.replacement);
    EXPECT_EQ(text, c.want) << c.text << " " << c.search << "->" << c.replacement;
  }
  std::wstring wide = L"{A1-B2}";
  replace(wide, L"-", L"");
  EXPECT_EQ(wide, L"{A1B2}");
}

class ReplaceVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PLIX_TEST_HOME", "/home/касса", 1);
    // The value looks like a reference itself, so a second expansion pass would show up in the
    // result.
    setenv("PLIX_TEST_NESTED", "${PLIX_TEST_HOME}", 1);
    setenv("PLIX_TEST_EMPTY", "", 1);
    // Removed in case the environment running the tests defines it.
    unsetenv("PLIX_TEST_UNSET_NAME");
  }
  void TearDown() override {
    unsetenv("PLIX_TEST_HOME");
    unsetenv("PLIX_TEST_NESTED");
    unsetenv("PLIX_TEST_EMPTY");
  }
};

TEST_F(ReplaceVariablesTest, ExpandsReferencesOnce) {
  struct Case {
    const char* text;
    const char* want;
  };
  // In the last case the brace before "${" is ordinary text, the first brace after the name closes
  // the reference, and the extra one is copied.
  const Case cases[] = {
      {"no references", "no references"},
      {"${PLIX_TEST_UNSET_NAME}x", "x"},
      {"a${b", "a${b"},
      {"${${}", "${"},
      {"${PLIX_TEST_HOME}/logs/${PLIX_TEST_EMPTY}x.log", "/home/касса/logs/x.log"},
      {"[${PLIX_TEST_NESTED}]", "[${PLIX_TEST_HOME}]"},
      {"${PLIX_TEST_HOME}${", "/home/касса${"},
      {"a}${PLIX_TEST_HOME}}", "a}/home/касса}"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceVariables(std::string(c.text)), c.want) << c.text;
  EXPECT_EQ(replaceVariables(std::wstring(L"${PLIX_TEST_HOME}/кассы")), L"/home/касса/кассы");
}

TEST(StringUtilsTest, IsNumber) {
  struct Case {
    const wchar_t* text;
    bool want;
  };
  // The last text is a digit of another script, which must not count as decimal here.
  const Case cases[] = {{L"", false}, {L"0123", true}, {L"-1", false}, {L"1.5", false}, {L" 1", false}, {L"١", false}};
  for (const auto& c : cases) EXPECT_EQ(isNumber(c.text), c.want) << static_cast<int>(c.text[0]);
}

TEST(StringUtilsTest, WstringToBuffCopiesWhatFitsAndReportsTheNeededSize) {
  // A null buffer asks for the size only: three characters plus the zero, whatever size is passed.
  EXPECT_EQ(wstringToBuff(L"abc", nullptr, 100), 4);

  struct Case {
    int32_t size;
    std::wstring want;  // the buffer's first size characters
  };
  // The wanted texts are built with explicit lengths because they contain zeros; with size 6 the
  // two characters behind the zero must keep their filler.
  const Case cases[] = {
      {2, std::wstring(L"a\0", 2)},
      {4, std::wstring(L"abc\0", 4)},
      {6, std::wstring(L"abc\0##", 6)},
      {1, std::wstring(L"\0", 1)},
  };
  for (const auto& c : cases) {
    // The buffer is larger than any size in the table, so a write beyond the given size would
    // replace a filler character and be seen.
    std::wstring buffer(8, L'#');
    EXPECT_EQ(wstringToBuff(L"abc", buffer.data(), c.size), 4) << c.size;
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(c.size)), c.want) << c.size;
    // Everything from index size on must still be filler.
    EXPECT_EQ(buffer.substr(static_cast<size_t>(c.size)), std::wstring(8 - c.size, L'#')) << c.size;
  }

  std::wstring untouched(4, L'#');
  EXPECT_EQ(wstringToBuff(L"abc", untouched.data(), 0), 4);
  EXPECT_EQ(wstringToBuff(L"abc", untouched.data(), -5), 4);
  EXPECT_EQ(untouched, L"####");
  // An empty text needs one place, and size 1 has room for just the zero.
  EXPECT_EQ(wstringToBuff(L"", untouched.data(), 1), 1);
  EXPECT_EQ(untouched[0], L'\0');
  EXPECT_EQ(untouched[1], L'#');
}

TEST(FormatTest, NarrowAndWide) {
  EXPECT_EQ(format("%s:%08X", "LOGPOLL", 0xABCu), "LOGPOLL:00000ABC");
  EXPECT_EQ(format(L"%ls (%ls)", L"Не найден обязательный параметр", L"1008"),
            L"Не найден обязательный параметр (1008)");
  EXPECT_EQ(format(L"%s = %d", L"Ширина", 48), L"Ширина = 48");
  EXPECT_EQ(format("%s", ""), "");
  EXPECT_EQ(format(L""), L"");
}

// For the narrow form, 255 characters fit the first buffer of 256, while 256 leave no place for
// the zero and take a second attempt with 512. 5000 characters need five doublings, up to 8192.
TEST(FormatTest, TextsAroundTheFirstBufferSize) {
  for (size_t length : {255u, 256u, 257u, 511u, 512u, 1000u, 5000u}) {
    const std::string narrow(length, 'n');
    const std::wstring wide(length, L'ш');
    EXPECT_EQ(format("%s", narrow.c_str()), narrow) << length;
    EXPECT_EQ(format(L"%ls", wide.c_str()), wide) << length;
    // The argument list is read afresh on every attempt.
    EXPECT_EQ(format(L"%ls|%d", wide.c_str(), 7), wide + L"|7") << length;
  }
}

TEST(FormatTest, ResultEndsAtTheFirstZeroCharacter) {
  // The zero passed for the conversion lands between "ab" and "d", so the "d" is formatted but not
  // returned.
  EXPECT_EQ(format(L"ab%lcd", 0), L"ab");
  EXPECT_EQ(format("ab%cd", 0), "ab");
}

TEST(FormatTest, NarrowEncodingErrorGivesAnEmptyText) {
  // In the C locale the narrow formatter cannot convert a Cyrillic wide text.
  EXPECT_EQ(format("x%lsy", L"Ж"), "");
}

// Turns variable arguments into a va_list, the only way to call the _format overload directly.
void vformatHelper(std::wstring& out, const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  out = _format(fmt, args);
  va_end(args);
}

TEST(FormatTest, PreparedArgumentList) {
  std::wstring out;
  vformatHelper(out, L"%ls:%u:%p", L"COM", 9600u, reinterpret_cast<void*>(0xabcdef));
  EXPECT_EQ(out, L"COM:9600:abcdef");
}

}  // namespace
}  // namespace Plix10::Utils::StringUtils
