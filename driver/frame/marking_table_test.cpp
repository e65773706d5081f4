#include "driver/frame/marking_table.h"

#include <gtest/gtest.h>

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
  table.accept(1);
  table.append(codeOf("y"));
  table.updateSerialNumber(L"001");
  EXPECT_EQ(table.count(), 0);
  EXPECT_FALSE(table.isBeginMarkingCode());
  table.append(codeOf("z"));
  table.accept(1);
  table.updateSerialNumber(L"001");
  EXPECT_EQ(table.count(), 1);
}

TEST(MarkingTable, KeyIsCrc32Mpeg2) { EXPECT_EQ(MarkingTable::crc32(bytes("123456789")), 0x0376E6E7u); }

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
