/*
 * Runs the conversions both ways over tables of texts. The 16-bit and 32-bit functions are called
 * directly, so both widths are tested whatever wchar_t has here; only the last test uses the
 * wchar_t pair. Towards wide text bad bytes are replaced, so results are compared; on the way back
 * bad units are errors, so the message and its position are compared.
 */
#include "services/plix/wide_text.h"

#include <gtest/gtest.h>

namespace Plix10::Services::Plix {
namespace {

TEST(WideText, Utf8ToBothWidthsCountsPairsAndReplacesInvalidBytes) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
    std::u32string utf32;
  };
  // Some literals are split before b because a hex escape takes in every hex digit after it, and b
  // is one.
  const Case cases[] = {
      {"", u"", U""},
      {"Чек 1", u"Чек 1", U"Чек 1"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", U"\U0001F600"},
      {"a\xFF"
       "b",
       u"a\xFFFD"
       "b",
       U"a\xFFFD"
       "b"},
      // A truncated sequence: each byte that starts nothing valid is one U+FFFD.
      {"\xE2\x82", u"\xFFFD\xFFFD", U"\xFFFD\xFFFD"},
      // An encoded surrogate and an overlong slash are not text.
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD", U"\xFFFD\xFFFD\xFFFD"},
      {"\xC0\xAF", u"\xFFFD\xFFFD", U"\xFFFD\xFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stringToWchar2(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(stringToWchar4(c.utf8), c.utf32) << c.utf8;
  }
}

TEST(WideText, Utf16BackToUtf8JoinsPairsAndNamesTheBadPosition) {
  EXPECT_EQ(wchar2ToString(u"\xD83D\xDE00 ок").value(), "\xF0\x9F\x98\x80 ок");
  struct Case {
    std::u16string wide;
    const char* error;
  };
  // Positions count 16-bit units, not characters: in the last case the valid pair fills 0 and 1,
  // so the lone surrogate is at 2.
  const Case cases[] = {
      {u"ab\xDC00", "Invalid surrogate pair at position 2"},
      {u"\xD800x", "Invalid surrogate pair at position 0"},
      {u"a\xD800", "Invalid surrogate pair at position 1"},
      {u"\xD83D\xDE00\xD800\xD800", "Invalid surrogate pair at position 2"},
  };
  for (const auto& c : cases) {
    auto text = wchar2ToString(c.wide.c_str());
    // An ASSERT, since the next line reads the error, which only a failed conversion has.
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(errorText(text.error()), c.error);
  }
}

TEST(WideText, Utf32BackToUtf8RefusesSurrogatesAndValuesBeyondUnicode) {
  EXPECT_EQ(wchar4ToString(U"Касса \U0001F600").value(), "Касса \xF0\x9F\x98\x80");
  // 0x110000 is the first value past the last code point, U+10FFFF.
  const std::u32string bad[] = {U"a\xDC00", std::u32string(U"ab") + char32_t(0x110000),
                                std::u32string(U"abc") + char32_t(0xFFFFFFFF)};
  const char* errors[] = {"Invalid rune at position 1", "Invalid rune at position 2", "Invalid rune at position 3"};
  for (int i = 0; i < 3; ++i) {
    auto text = wchar4ToString(bad[i].c_str());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(errorText(text.error()), errors[i]);
  }
}

TEST(WideText, PlatformWidthRoundTripsAndOtherWidthsAreFaults) {
  const std::string text = "Смена \xF0\x9F\x98\x80 №5";
  std::wstring wide = StringToWcharT(text);
  EXPECT_EQ(WcharTToString(wide.c_str()).value(), text);
  EXPECT_NO_THROW(requireSupportedWideWidth(2));
  EXPECT_NO_THROW(requireSupportedWideWidth(4));
  try {
    // The width is an argument, so a size this platform lacks can be tried too.
    requireSupportedWideWidth(1);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.text(), "Invalid sizeof(wchar_t) = 1");
  }
}

}  // namespace
}  // namespace Plix10::Services::Plix
