/*
 * Holds the error table to its code ranges, its constant names and its listed texts. The tests
 * reach it through the public functions: errorTexts() gives the rows to walk, while
 * defaultErrorText() and hasErrorText() are asked about codes with and without a row. Expected
 * texts come from a separate list, so a text changed in one place alone fails.
 */
#include "driver/frame/error_texts.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "driver/frame/error_texts_test_rows.h"

namespace Plix10::FiscalPrinter {
namespace {

TEST(ErrorTexts, RowsCoverTheCodeRangesOnceEachInOrder) {
  const auto rows = errorTexts();
  std::set<int> codes;
  for (const ErrorText& row : rows) {
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    const bool inRange = (row.code >= 0 && row.code <= 279) || (row.code >= 401 && row.code <= 426) ||
                         (row.code >= 501 && row.code <= 504) || (row.code >= 601 && row.code <= 603);
    EXPECT_TRUE(inRange) << row.code;
    EXPECT_NE(std::wstring(row.text), L"") << row.code;
  }
  EXPECT_EQ(codes.size(), rows.size());
  EXPECT_EQ(rows.front().code, 0);
  EXPECT_EQ(rows.back().code, 603);
  // Inside the ranges only these numbers have no row.
  const std::set<int> gaps = {13, 94, 96, 189, 202, 245, 246, 247, 248};
  // Compares two booleans, so it fails both ways: when a row outside the gaps is lost and when a
  // row appears for a gap such as 13.
  for (int code = 0; code <= 279; ++code) EXPECT_EQ(codes.count(code) == 0, gaps.count(code) == 1) << code;
  for (int code = 401; code <= 426; ++code) EXPECT_EQ(codes.count(code), 1u) << code;
}

TEST(ErrorTexts, EveryCodeHasAConstantNameOfItsOwn) {
  std::set<std::string> names;
  for (const ErrorText& row : errorTexts()) {
    const std::string name = row.constantName;
    EXPECT_TRUE(names.insert(name).second) << name;
    // Zero is the one code that is no error, so it alone lacks the common prefix; rfind with
    // position 0 matches at the start of the name only.
    if (row.code == 0)
      EXPECT_EQ(name, "LIBPLIX_OK");
    else
      EXPECT_EQ(name.rfind("LIBPLIX_ERROR_", 0), 0u) << row.code << " " << name;
  }
}

// Every row against the list of default texts, and no row beyond it but
// the document-state code.
TEST(ErrorTexts, EveryDefaultTextAsListed) {
  std::map<int, std::wstring> expected;
  for (const Testing::ExpectedErrorText& row : Testing::kExpectedErrorTexts) expected.emplace(row.code, row.text);
  expected.emplace(279, L"Неизвестное состояние документа");
  std::map<int, std::wstring> table;
  for (const ErrorText& row : errorTexts()) table.emplace(row.code, row.text);
  // emplace drops a repeated code, so a map smaller than the table would mean a duplicate row.
  EXPECT_EQ(table.size(), errorTexts().size());
  for (const auto& [code, text] : expected) {
    EXPECT_EQ(defaultErrorText(code), text) << code;
    EXPECT_TRUE(hasErrorText(code)) << code;
  }
  for (const auto& [code, text] : table) EXPECT_EQ(expected.count(code), 1u) << code << " has no listed text";
  // Texts that two codes share stay shared.
  EXPECT_EQ(defaultErrorText(38), defaultErrorText(43));
  EXPECT_EQ(defaultErrorText(128), defaultErrorText(243));
}

TEST(ErrorTexts, CodesWithoutARowAreUnknown) {
  // Gaps and numbers just outside the ranges: 280 and 400 bound the hole between 279 and 401, -1
  // sorts before the first row, and 604 lies past the last.
  for (int code : {13, 94, 202, 248, 280, 300, 400, 427, 500, 505, 600, 604, 999, -1, 1000}) {
    EXPECT_EQ(defaultErrorText(code), L"Неизвестная ошибка") << code;
    EXPECT_FALSE(hasErrorText(code)) << code;
  }
}

TEST(ErrorTexts, NamesFixedByTheCInterface) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {{9, "LIBPLIX_ERROR_INVALID_SETTINGS"},      {11, "LIBPLIX_ERROR_NOT_SUPPORTED"},
                        {30, "LIBPLIX_ERROR_NO_MORE_DATA"},         {155, "LIBPLIX_ERROR_FILE_NOT_FOUND"},
                        {405, "LIBPLIX_ERROR_INVALID_GS1"},         {501, "LIBPLIX_ERROR_RECEIPT_PARSE_ERROR"},
                        {603, "LIBPLIX_ERROR_RCP_SERVER_EXCHANGE"}, {279, "LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN"}};
  for (const Case& c : cases) {
    // Without this flag a code missing from the table would pass, since the name comparison would
    // never run.
    bool found = false;
    for (const ErrorText& row : errorTexts())
      if (row.code == c.code) {
        EXPECT_STREQ(row.constantName, c.name);
        found = true;
      }
    EXPECT_TRUE(found) << c.code;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
