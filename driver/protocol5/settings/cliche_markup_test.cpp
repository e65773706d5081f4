/*
 * Runs the two cliché translations over tables of cases: markup to escapes, refused markup with
 * its error text, escapes back to markup, and a round trip through both. The expected escapes fix
 * the limits of run lengths, picture places and two-digit numbers, so a change to any of these in
 * the translation shows up here.
 */
#include "driver/protocol5/settings/cliche_markup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kLine = 384;

TEST(ClicheMarkup, LinesBecomeEscapeText) {
  struct Case {
    std::wstring markup;
    std::wstring escapes;
  };
  const Case cases[] = {
      {L"", L" \\z"},
      {L"ООО Ромашка", L"ООО Ромашка\\z"},
      {L"aaaa", L"aaaa\\z"},
      {L"aaaaa", L"\\sa05\\z"},
      {std::wstring(150, L'='), L"\\s=99\\s=51\\z"},
      {L"x-----y", L"x\\s-05y\\z"},
      {L"»AB", L"\\w2A\\w1B\\z"},
      {L"»A»B", L"\\w2AB\\z"},
      {L"»»A", L"\\w2A\\z"},
      {L"⇌Итог⇉1", L"\\acИтог\\ar1\\z"},
      {L"¶3,0¶", L"\\al\\p03\\al\\z"},
      {L"⇌¶3,200¶", L"\\ac\\ac\\p03\\ac\\z"},
      {L"¶103,300¶", L"\\ar\\p03\\al\\z"},
      // The thirds of the 384-dot line: below 128 left, up to 256 centre.
      {L"¶1,127¶", L"\\al\\p01\\al\\z"},
      {L"¶1,128¶", L"\\ac\\p01\\al\\z"},
      {L"¶1,256¶", L"\\ac\\p01\\al\\z"},
      {L"¶1,257¶", L"\\ar\\p01\\al\\z"},
      {L"¶7,,right¶x", L"\\ar\\p07\\alx\\z"},
      {L"↓05↓⤊2⤊", L"\\l05\\f02\\z"},
      {L"a\\b", L"a\\\\b\\z"},
      {L"\\\\\\\\\\\\", L"\\s\\06\\z"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output. Each wide character is cut to a char, so Cyrillic and
    // the markup characters are not readable there; the comparison itself uses the full text.
    SCOPED_TRACE(std::string(c.markup.begin(), c.markup.end()));
    EXPECT_EQ(prepareClicheLine(c.markup, kLine), c.escapes);
  }
}

TEST(ClicheMarkup, MarkupErrorsAre187WithTheirTexts) {
  struct Case {
    std::wstring markup;
    std::wstring text;
  };
  // Empty texts belong to errors of structure: a missing closing mark, a wrong number of parts, or
  // an unknown picture number or place. Feed and font values have texts of their own.
  const Case cases[] = {
      {L"¶3,0", L""},
      {L"¶3,0,1¶", L""},
      {L"¶x,0¶", L""},
      {L"¶3,middle¶", L""},
      {L"↓100↓", L"Допустимые значения количества пикселей для промотки - 0-99"},
      {L"↓a↓", L"Значение промотки ЧЛ должно быть числом"},
      {L"↓↓", L"Значение промотки ЧЛ должно быть числом"},
      {L"⤊b⤊", L"Номер шрифта должен быть числом"},
      {L"⤊120⤊", L"Допустимые значения номера шрифта - 0-99"},
      {L"⤊1", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.markup.begin(), c.markup.end()));
    try {
      prepareClicheLine(c.markup, kLine);
      // Reached only when nothing was thrown; without it an accepted line would pass the test.
      ADD_FAILURE() << "accepted";
    } catch (const Utils::Exception& error) {
      EXPECT_EQ(error.code(), LIBPLIX_ERROR_INVALID_CLICHE_FORMAT);
      EXPECT_EQ(error.description(), c.text);
    }
  }
}

TEST(ClicheMarkup, EscapeTextReadsBackAsMarkup) {
  struct Case {
    std::wstring escapes;
    std::vector<std::wstring> lines;
  };
  // The second case ends with "\n", so an empty third line is expected after A and B.
  const Case cases[] = {
      {L"", {L""}},
      {L"A\\nB\\n", {L"A", L"B", L""}},
      {L"\\acИтог\\z", {L"⇌Итог"}},
      {L"\\w2AB\\w1C", {L"»A»BC"}},
      {L"\\sa05", {L"aaaaa"}},
      {L"\\ac\\p03\\al", {L"¶3,center¶"}},
      {L"\\l05\\f02", {L"↓05↓⤊02⤊"}},
      {L"a\\\\b", {L"a\\b"}},
      {L"\\qx\\", {L"qx\\"}},  // unknown and cut escapes stay plain
      {L"\\s", {L"s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.escapes.begin(), c.escapes.end()));
    EXPECT_EQ(parseClicheText(c.escapes), c.lines);
  }
}

// Holds for lines already in the form the reader gives back. A picture written as "¶3,0¶" would
// return as "¶3,left¶". The ten backslashes travel as one run, "\s\10".
TEST(ClicheMarkup, RoundTripKeepsWhatTheCallerWrote) {
  for (const std::wstring& line : {std::wstring(L"Кассир\\Смена"), std::wstring(L"⇌Спасибо ==========="),
                                   std::wstring(L"»Ж»Ж обычный"), std::wstring(10, L'\\')}) {
    const std::vector<std::wstring> back = parseClicheText(prepareClicheLine(line, kLine));
    // The writer puts no "\n" into its output, so one line has to come back.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], line);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
