/*
 * Drives MarkingTable through append, accept, clear and updateSerialNumber, and checks both its
 * records and the lines it logs. codeOf builds a record from plain text, tableLines collects the
 * captured messages, and recordLine builds the text expected for one record. Where a test looks at
 * one stretch of calls apart from the next, the first LogCapture sits in its own block and ends
 * before the second begins.
 */
#include "driver/frame/marking_table.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

Utils::CmdBuf bytes(const std::string& text) { return Utils::CmdBuf(std::vector<uint8_t>(text.begin(), text.end())); }

MarkingCode codeOf(const std::string& text) {
  MarkingCode code;
  code.code = bytes(text);
  return code;
}

TEST(MarkingTable, AcceptKeepsOneRecordPerCode) {
  MarkingTable table;
  table.append(codeOf("0104601234567890"));
  EXPECT_TRUE(table.isBeginMarkingCode());
  table.accept(1);
  EXPECT_FALSE(table.isBeginMarkingCode());
  // The same bytes give the same key, so the second accept replaces result 1 with 15 and the count
  // stays 1.
  table.append(codeOf("0104601234567890"));
  table.accept(15);
  EXPECT_EQ(table.count(), 1);
  EXPECT_EQ(table.at(bytes("0104601234567890")).checkResult, 15u);
  EXPECT_FALSE(table.contain(bytes("other")));
}

TEST(MarkingTable, ClearAndSerialNumber) {
  MarkingTable table;
  table.append(codeOf("x"));
  table.clear();  // no records: the code under check stays
  EXPECT_TRUE(table.isBeginMarkingCode());
  // Files x, so the map is no longer empty and the serial change below clears both this record and
  // y, the code then under check.
  table.accept(1);
  table.append(codeOf("y"));
  table.updateSerialNumber(L"001");
  EXPECT_EQ(table.count(), 0);
  EXPECT_FALSE(table.isBeginMarkingCode());
  table.append(codeOf("z"));
  table.accept(1);
  // The serial is already 001, so updateSerialNumber returns before clear and z stays.
  table.updateSerialNumber(L"001");
  EXPECT_EQ(table.count(), 1);
}

// The table's lines as the log got them: info lines of "FiscalPrinter".
std::vector<std::wstring> tableLines(const LogTest::LogCapture& log) {
  std::vector<std::wstring> lines;
  for (const Logger::Line& line : log.lines()) {
    EXPECT_EQ(line.category, "FiscalPrinter");
    EXPECT_EQ(line.level, Logger::Info);
    lines.push_back(line.message);
  }
  return lines;
}

std::wstring recordLine(int position, uint32_t key, int result, const std::wstring& code) {
  // Room for 127 characters and the terminator; the codes used in these tests stay well below
  // that.
  wchar_t text[128];
  std::swprintf(text, sizeof text / sizeof text[0], L"%d. [CRC = 0x%08X, 2106 = %d] %ls", position, key, result,
                code.c_str());
  return text;
}

TEST(MarkingTable, LogTableWritesTheCountThenEachRecordInKeyOrder) {
  MarkingTable table;
  {
    LogTest::LogCapture log;
    table.logTable();
    EXPECT_EQ(tableLines(log), std::vector<std::wstring>{L"Чтение таблицы КМ (0 элементов)"});
  }
  // "123456789" keys 0x0376E6E7; the other code, in UTF-8, is printed as text.
  const std::string other = "01046012345678902\xD0\x9A\xD0\x9C";
  table.append(codeOf(other));
  // Stored as 0xFFFFFFFF and logged through a signed cast, so the line shows -1.
  table.accept(-1);
  table.append(codeOf("123456789"));
  table.accept(15);
  struct Record {
    uint32_t key;
    int result;
    std::wstring text;
  };
  std::vector<Record> records{{0x0376E6E7u, 15, L"123456789"},
                              {MarkingTable::crc32(bytes(other)), -1, L"01046012345678902КМ"}};
  // logTable walks a std::map in ascending unsigned key order, not in order of acceptance. Sorting
  // the expected records the same way avoids spelling out the second key.
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
  std::vector<std::wstring> expected{L"Чтение таблицы КМ (2 элементов)"};
  for (size_t i = 0; i < records.size(); ++i) {
    expected.push_back(recordLine(static_cast<int>(i) + 1, records[i].key, records[i].result, records[i].text));
  }
  LogTest::LogCapture log;
  table.logTable();
  EXPECT_EQ(tableLines(log), expected);
}

TEST(MarkingTable, ClearLogsOnlyWhenItEmptiesRecords) {
  MarkingTable table;
  {
    LogTest::LogCapture log;
    table.updateSerialNumber(L"00106100000123");  // the first binding: nothing to empty
    table.append(codeOf("x"));
    table.clear();
    EXPECT_TRUE(log.lines().empty());
  }
  table.accept(1);
  LogTest::LogCapture log;
  table.updateSerialNumber(L"00106100000123");
  EXPECT_TRUE(log.lines().empty());
  table.updateSerialNumber(L"00106100000124");
  // The serial change has already emptied the map, so this call logs nothing and one line remains
  // in total.
  table.clear();
  EXPECT_EQ(tableLines(log), std::vector<std::wstring>{L"Очистка таблицы КМ"});
}

TEST(MarkingTable, KeyIsCrc32Mpeg2) { EXPECT_EQ(MarkingTable::crc32(bytes("123456789")), 0x0376E6E7u); }

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
