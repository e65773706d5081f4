/*
 * Checks the column layout helpers mostly through tables, where each case holds a text, its
 * settings and the exact output expected. align is tried for padding, cutting and widths below 1,
 * in both its narrow and wide forms. splitByLength follows, mostly on wide text, across the wrap
 * modes, line breaks and a caller's own break set. Trailing fill tells the two apart: align keeps
 * it, while split pieces lose their trailing spaces.
 */
#include "driver/utils/text_align.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Plix10::Utils::StringUtils {
namespace {

using Lines = std::vector<std::wstring>;

// Centring "abc" in 6 leaves three spare columns, one on the left and two on the right. The last
// case casts 3 to the alignment type and expects padding as for left.
TEST(AlignTest, PadsAndCuts) {
  struct Case {
    const char* text;
    int width;
    libplix_alignment alignment;
    char fill;
    std::string want;
  };
  const Case cases[] = {
      {"abc", 6, LIBPLIX_ALIGNMENT_CENTER, '*', "*abc**"},
      {"abcd", 7, LIBPLIX_ALIGNMENT_CENTER, '*', "*abcd**"},
      {"ab", 5, LIBPLIX_ALIGNMENT_RIGHT, ' ', "   ab"},
      {"ab", 5, LIBPLIX_ALIGNMENT_LEFT, '.', "ab..."},
      {"abcdef", 4, LIBPLIX_ALIGNMENT_RIGHT, ' ', "abcd"},
      {"abcdef", 4, LIBPLIX_ALIGNMENT_CENTER, ' ', "abcd"},
      {"abcdef", 4, LIBPLIX_ALIGNMENT_LEFT, ' ', "abcd"},
      {"123", 16, LIBPLIX_ALIGNMENT_RIGHT, '0', "0000000000000123"},
      {"abc", 3, LIBPLIX_ALIGNMENT_CENTER, '*', "abc"},
      {"abc", 0, LIBPLIX_ALIGNMENT_LEFT, ' ', ""},
      {"abc", 0, LIBPLIX_ALIGNMENT_RIGHT, ' ', ""},
      {"abc", -3, LIBPLIX_ALIGNMENT_CENTER, ' ', ""},
      {"", 3, LIBPLIX_ALIGNMENT_CENTER, '-', "---"},
      {"ab", 5, static_cast<libplix_alignment>(3), '.', "ab..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(align(c.text, c.width, c.alignment, c.fill), c.want)
        << c.text << " width " << c.width << " alignment " << c.alignment;
  }
  // Four wide characters in 8 columns leave two for each side.
  EXPECT_EQ(align(std::wstring(L"ИТОГ"), 8, LIBPLIX_ALIGNMENT_CENTER, L'='), L"==ИТОГ==");
  EXPECT_EQ(align(std::wstring(L"LOGPOLL1"), 7, LIBPLIX_ALIGNMENT_RIGHT, L' '), L"LOGPOLL");
}

// "hello world" in 5 columns gives an empty middle piece: "hello" is cut at the width, the rest "
// world" breaks after its leading space, and that lone space is trimmed away. In 8 columns,
// right-aligned, "hello " is padded with its own space still on it, so only two columns show on
// the left. "\n\r" is two breaks, unlike CR LF, hence three empty lines.
TEST(SplitByLengthTest, WrapsCutsAndAligns) {
  struct Case {
    std::wstring text;
    int width;
    libplix_alignment alignment;
    libplix_text_wrap wrap;
    Lines want;
  };
  const Case cases[] = {
      {L"hello world", 6, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L"hello", L"world"}},
      {L"hello world", 5, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L"hello", L"", L"world"}},
      {L"hello world", 8, LIBPLIX_ALIGNMENT_RIGHT, LIBPLIX_TW_WORDS, {L"  hello", L"   world"}},
      {L"abcdefgh", 3, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_CHARS, {L"abc", L"def", L"gh"}},
      {L"abcdefgh", 3, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_NONE, {L"abc"}},
      {L"abcdefgh", 3, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L"abc", L"def", L"gh"}},
      {L"a-b-c-d", 4, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L"a-b-", L"c-d"}},
      {L"a b c", 3, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_CHARS, {L"a b", L" c"}},
      {L"hello world", 5, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_CHARS, {L"hello", L" worl", L"d"}},
      {L"ab\r\ncd\n", 10, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L"ab", L"cd", L""}},
      {L"ab\rcd", 10, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_NONE, {L"ab", L"cd"}},
      {L"", 10, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L""}},
      {L"\n\r", 10, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L"", L"", L""}},
      {L"ab", 5, LIBPLIX_ALIGNMENT_CENTER, LIBPLIX_TW_WORDS, {L" ab"}},
      {L"ab", 5, LIBPLIX_ALIGNMENT_RIGHT, LIBPLIX_TW_NONE, {L"   ab"}},
      {L"abcdefghij\nxyz", 4, LIBPLIX_ALIGNMENT_RIGHT, LIBPLIX_TW_NONE, {L"abcd", L" xyz"}},
      {L"Молоко 3,2%, 1 л", 8, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, {L"Молоко", L"3,2%, 1", L"л"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitByLength(c.text, c.width, c.alignment, c.wrap), c.want)
        << "width " << c.width << " alignment " << c.alignment << " wrap " << c.wrap << " text length "
        << c.text.size();
  }
}

TEST(SplitByLengthTest, LineOfExactlyTheWidthStaysOneLineInEveryMode) {
  for (auto wrap : {LIBPLIX_TW_NONE, LIBPLIX_TW_WORDS, LIBPLIX_TW_CHARS}) {
    for (auto alignment : {LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_ALIGNMENT_CENTER, LIBPLIX_ALIGNMENT_RIGHT}) {
      // Six characters fill the width exactly, so no alignment can shift them, and no empty piece
      // may follow.
      EXPECT_EQ(splitByLength(std::wstring(L"ab cd."), 6, alignment, wrap), Lines{L"ab cd."})
          << wrap << " " << alignment;
    }
  }
}

TEST(SplitByLengthTest, NarrowFormAndCallersBreakSet) {
  EXPECT_EQ(splitByLength(std::string("one two"), 4, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS),
            (std::vector<std::string>{"one", "two"}));
  // Only '/' breaks here, so the space is an ordinary character.
  EXPECT_EQ(splitByLengthT(std::string("a b/cd"), 4, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS, SymbolSet<char>("/")),
            (std::vector<std::string>{"a b/", "cd"}));
}

// A piece of no width uses up no text, so wrapping must still finish: one empty piece for each
// line, two for "abc\nd".
TEST(SplitByLengthTest, WidthBelowOneEnds) {
  EXPECT_EQ(splitByLength(std::wstring(L"abc\nd"), 0, LIBPLIX_ALIGNMENT_LEFT, LIBPLIX_TW_WORDS), (Lines{L"", L""}));
  EXPECT_EQ(splitByLength(std::wstring(L"abc"), -2, LIBPLIX_ALIGNMENT_RIGHT, LIBPLIX_TW_NONE), Lines{L""});
}

}  // namespace
}  // namespace Plix10::Utils::StringUtils
