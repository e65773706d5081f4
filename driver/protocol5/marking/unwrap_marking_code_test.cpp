/*
 * Feeds unwrapMarkingCode whole codes and compares the rewritten record and, through an observer
 * on the logger, the lines it writes. The lines tell apart outcomes that leave the same code
 * behind: a code passed over at the start writes none, while a walk broken off ends with the line
 * about the offending element. One table covers cuts and counts, the other tests the industry
 * elements and the ways they fail.
 */
#include "driver/protocol5/marking/unwrap_marking_code.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/logger.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// Kept apart from the text behind it: in a literal such as "\x1D375" the hex escape would swallow
// the digits that follow.
const std::string kUnwrapGroupSeparator = "\x1D";

// Sets the code alone. The cases that expect no count rely on the defaults of the other fields,
// since the early return writes none of them.
MarkingCode recordOf(const std::string& code) {
  MarkingCode record;
  record.code = Utils::CmdBuf(std::vector<uint8_t>(code.begin(), code.end()));
  return record;
}

std::string codeOf(const MarkingCode& record) { return std::string(record.code.begin(), record.code.end()); }

TEST(UnwrapMarkingCodeTest, TakesTheElementsBehindTheCodeOut) {
  struct Case {
    std::string given;
    std::string code;
    bool hasBundleCount;
    uint32_t bundleCount;
  };
  // 22 characters long, so the separator behind it sits at index 22, and that is where a
  // successful unwrapping cuts.
  const std::string proper = "0104601234567893215Abc";
  // "375x" shows that cutting and counting are separate: 37 is taken out and confirmed although
  // its value "5x" counts as 0.
  const Case kCases[] = {
      // Only check elements: nothing to take out.
      {proper + kUnwrapGroupSeparator + "91FFD0" + kUnwrapGroupSeparator + "92abc",
       proper + kUnwrapGroupSeparator + "91FFD0" + kUnwrapGroupSeparator + "92abc", false, 0},
      {proper + kUnwrapGroupSeparator + "375", proper, true, 5},
      {proper + kUnwrapGroupSeparator + "375x", proper, true, 0},
      {"0212345678901234" + kUnwrapGroupSeparator + "3710", "12345678901234", true, 10},
      // 21 before the first counted element is skipped.
      {proper + kUnwrapGroupSeparator + "21abc" + kUnwrapGroupSeparator + "372",
       proper + kUnwrapGroupSeparator + "21abc", true, 2},
      // 21 behind it ends the unwrapping: nothing is cut, the count stays
      // unconfirmed.
      {proper + kUnwrapGroupSeparator + "375" + kUnwrapGroupSeparator + "21abc",
       proper + kUnwrapGroupSeparator + "375" + kUnwrapGroupSeparator + "21abc", false, 5},
      // A replacement by 02 shorter than the position of 37: the cut stops
      // at the replaced code's end.
      {proper + kUnwrapGroupSeparator + "02AB" + kUnwrapGroupSeparator + "373", "AB", true, 3},
  };
  // Each case gets a fresh record, as the unwrapping leaves fields it does not reach unchanged.
  for (const Case& c : kCases) {
    MarkingCode record = recordOf(c.given);
    unwrapMarkingCode(record);
    EXPECT_EQ(codeOf(record), c.code) << c.given;
    EXPECT_EQ(record.hasBundleCount, c.hasBundleCount) << c.given;
    EXPECT_EQ(record.bundleCount, c.bundleCount) << c.given;
  }
}

// The lines the unwrapping writes, in order.
class UnwrapLines {
 public:
  UnwrapLines() {
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      // Other categories are dropped, so lines from elsewhere in the driver do not disturb the
      // comparisons.
      if (line.category == "FiscalPrinter") lines.push_back(line.message);
    });
  }
  // The observer holds a pointer to this object and must be gone before the object is.
  ~UnwrapLines() { Logger::instance().setLineObserver(nullptr); }
  std::vector<std::wstring> lines;
};

TEST(UnwrapMarkingCodeTest, IndustryElementsFillTheAttribute) {
  const std::string proper = "0104601234567893215Abc";
  UnwrapLines log;
  // All five industry elements, in rising order and without 37. The "&" in 98 is there to show the
  // doubling.
  MarkingCode record =
      recordOf(proper + kUnwrapGroupSeparator + "95030" + kUnwrapGroupSeparator + "9626.03.2022" +
               kUnwrapGroupSeparator + "97123" + kUnwrapGroupSeparator + "98a&b" + kUnwrapGroupSeparator + "9910:00");
  unwrapMarkingCode(record);
  EXPECT_EQ(codeOf(record), proper);
  EXPECT_EQ(record.industryInfo.authorityId, L"030");
  EXPECT_EQ(record.industryInfo.documentDate, L"26.03.2022");
  EXPECT_EQ(record.industryInfo.documentNumber, L"123");
  // "a&b" is doubled to "a&&b"; the single "&" before "Time=" is the one join puts between the two
  // parts.
  EXPECT_EQ(record.industryInfo.value, L"UUID=a&&b&Time=10:00");
  EXPECT_FALSE(record.hasBundleCount);
  // One line for each element in the order of the code, then the finished code, already cut to its
  // 22 characters.
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"Найден реквизит 95 - 030", L"Найден реквизит 96 - 26.03.2022",
                                                  L"Найден реквизит 97 - 123", L"Найден реквизит 98 - UUID=a&&b",
                                                  L"Найден реквизит 99 - Time=10:00",
                                                  L"Сформирован КМ - " + std::wstring(proper.begin(), proper.end())}));
}

// 91 is not among the counted elements, so the first record returns before anything is parsed or
// logged. The second does have one, and its walk breaks off at 21.
TEST(UnwrapMarkingCodeTest, CodesWithoutCountedElementsWriteNothing) {
  UnwrapLines log;
  MarkingCode record = recordOf("0104601234567893215Abc" + kUnwrapGroupSeparator + "91FFD0");
  unwrapMarkingCode(record);
  EXPECT_TRUE(log.lines.empty());
  // Watched by the same observer, whose list was just found empty, so the lines compared below
  // come from this record alone.
  MarkingCode counted =
      recordOf("0104601234567893215Abc" + kUnwrapGroupSeparator + "375" + kUnwrapGroupSeparator + "21x");
  unwrapMarkingCode(counted);
  // No line about a finished code follows: the walk returned at 21, before the point where that
  // line is written.
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{
                           L"Найден реквизит 37 - 5",
                           L"Ошибка разбора, начат разбор тегов 95-99, встретился недопустимый тег 21. Разбор "
                           L"прекращен, отраслевой реквизит не будет сформирован"}));
}

// Each case puts a valid 98 behind the bad element. If the walk went on, the 98 would fill the
// attribute and add a log line.
TEST(UnwrapMarkingCodeTest, MalformedIndustryElementsEndTheUnwrapping) {
  const std::string proper = "0104601234567893215Abc";
  // The lengths lie just past the limits: "0300" has 4 characters where 3 are allowed, and 33 ones
  // stand against a limit of 32.
  const std::string kCases[] = {
      proper + kUnwrapGroupSeparator + "950300" + kUnwrapGroupSeparator + "98a",        // 95 longer than 3
      proper + kUnwrapGroupSeparator + "962022-03-26" + kUnwrapGroupSeparator + "98a",  // 96 not a date
      proper + kUnwrapGroupSeparator + "97" + std::string(33, '1') + kUnwrapGroupSeparator +
          "98a",  // 97 longer than 32
  };
  // Matched to the cases by index, so both lists must keep the same order and length.
  const wchar_t* kLines[] = {L"Найден реквизит 95 - некорректная длина 4",
                             L"Реквизит 96 не соответствует формату ДД.ММ.ГГГГ - 2022-03-26",
                             L"Найден реквизит 97 - некорректная длина 33"};
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // Declared inside the loop, so every case starts with an empty list of lines.
    UnwrapLines log;
    MarkingCode record = recordOf(kCases[i]);
    unwrapMarkingCode(record);
    // The code comes back whole, bad element included, because the cut happens only after a
    // complete walk.
    EXPECT_EQ(codeOf(record), kCases[i]);
    // The checks run before the value is stored, so the bad element itself leaves nothing in the
    // attribute either.
    EXPECT_FALSE(record.industryInfo.isPresent()) << kCases[i];
    EXPECT_EQ(log.lines, std::vector<std::wstring>{kLines[i]});
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
