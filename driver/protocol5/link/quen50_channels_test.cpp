/*
 * Checks the packet-size question against a simulated register and the exact text of the command
 * log line. The size tests call attach() before using a transport on the fixture's link, then
 * compare returned sizes, raw request bytes and error codes. The log tests need no link and
 * compare whole lines, so a change in spacing or separators also fails them.
 */
#include "driver/protocol5/link/quen50_channels.h"

#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/utils/exception.h"
#include "driver/utils/hex_text.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

class ChannelsTest : public LinkTest::LinkFixture {};

// Channels are set up by decimal number: 195, 197 and 201 are 0xC3, 0xC5 and 0xC9. An answer with
// no number and one that is not a number both give the default, and the differing 256 and 300 show
// that it is the caller's own value.
TEST_F(ChannelsTest, PacketSizesAreLearnedPerChannel) {
  attach();
  Quen50TrAppTransport trApp(&link);
  reg.setPacketSizeAnswer(195, "1024;");
  reg.setPacketSizeAnswer(197, ";");
  reg.setPacketSizeAnswer(201, "x;");
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC3, 256), 1024);
  // Id 00, flags 40, the two A9 bytes, then "195" in ASCII.
  EXPECT_EQ(LinkTest::hex(reg.received().back().data), "00 40 A9 A9 31 39 35");
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC5, 256), 256);
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC9, 300), 300);
}

TEST_F(ChannelsTest, PacketSizeFallsBackToTheDefaultAfterThreeEmptyAnswers) {
  attach();
  LinkTest::LogLines log;
  Quen50TrAppTransport trApp(&link);
  reg.setPacketSizeAnswer(195, "512;");
  // This successful question uses up id 0, so the three that follow carry ids 1 to 3.
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC3, 256), 512);
  reg.setPacketSizeAnswer(194, "");
  reg.clearReceived();
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC2, 256), 256);
  ASSERT_EQ(reg.received().size(), 3u);
  // The leading 03 proves that each attempt is a new packet with its own id, not a repeat of the
  // first.
  EXPECT_EQ(LinkTest::hex(reg.received()[2].data), "03 40 A9 A9 31 39 34");
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Info,
                      L"Не удалось получить размер буфера 0xC2, установлено значение по умолчанию 256"));
}

TEST_F(ChannelsTest, PacketSizeQuestionFailuresBecomeDriverErrors) {
  attach();
  Quen50TrAppTransport trApp(&link);
  // Returns the code of the driver error, or 0 when nothing is thrown, so a missing exception
  // fails the comparison.
  auto codeOf = [&](int channel) {
    try {
      getSubSystemMaxPacketSize(trApp, channel, 256);
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.description(), L"");
      return e.code();
    }
    return 0;
  };
  // The fault sits on 0xC2 although the question is about 0xC3, because the question itself
  // travels over the task-status channel.
  reg.addFault({P5Sim::FaultKind::DropAnswer, 0xC2});
  EXPECT_EQ(codeOf(0xC3), 2);
  reg.setTaskStatusSupported(false);
  EXPECT_EQ(codeOf(0xC3), 11);
}

Fields fieldsOf(const std::vector<std::vector<unsigned char>>& lists) {
  Fields fields;
  for (const auto& bytes : lists) fields.push_back(Utils::CmdBuf(bytes));
  return fields;
}

TEST(CommandLogTest, FieldsHiddenOrReducedToLengths) {
  const Fields fields = fieldsOf({{'A', 'b', 0x01}, {'7'}});
  // The first "bA" is the command code; "Ab[01h]" after it is the first field.
  EXPECT_EQ(commandLogLine(false, 'b', 'A', fields, true, false), L"output > bAAb[01h];7;");
  // For an answer the code arguments are ignored, so zeros leave no trace in the line.
  EXPECT_EQ(commandLogLine(true, 0, 0, fields, false, false), L"input  < ...;...;");
  EXPECT_EQ(commandLogLine(false, 'B', '1', fields, true, true), L"output > B1[3];[1];");
  // Texts of the register are in its code page: 0x8A 0xAA is "Кк".
  EXPECT_EQ(commandLogLine(false, 'b', 'A', fieldsOf({{0x8A, 0xAA}, {}}), true, false), L"output > bAКк;;");
  EXPECT_EQ(commandLogLine(true, 0, 0, fieldsOf({{'1', '2'}}), true, false), L"input  < 12;");
  EXPECT_EQ(commandLogLine(false, '0', '1', Fields(), true, false), L"output > 01");
}

// Each byte reads as printable() reads it alone: control bytes and 0xFF as
// "[XXh]", the rest in the register's code page; a long field's length in
// full when only lengths are shown.
TEST(CommandLogTest, EveryByteShowsAsPrintableShowsIt) {
  // Covers all 256 byte values in one field, so each entry of the text table is compared with
  // printable().
  std::vector<unsigned char> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(i);
  const std::wstring line = commandLogLine(true, 0, 0, fieldsOf({all}), true, false);
  EXPECT_EQ(line, L"input  < " + Utils::StringUtils::printable(all.data(), 256, Utils::Encodings::Cp866) + L";");
  EXPECT_NE(line.find(L"[00h][01h]"), std::wstring::npos);
  // Marks the border between control bytes and plain text: 1F is bracketed, while 20 and 21 appear
  // as a space and "!".
  EXPECT_NE(line.find(L"[1Fh] !"), std::wstring::npos);
  EXPECT_NE(line.find(L"АБВ"), std::wstring::npos);
  EXPECT_EQ(line.substr(line.size() - 6), L"[FFh];");
  EXPECT_EQ(commandLogLine(true, 0, 0, fieldsOf({all, {}}), true, true), L"input  < [256];[0];");
}

TEST(CommandLogTest, PrintCommandWritesOneInfoLine) {
  LinkTest::LogLines log;
  printCommand(false, 'b', 'A', fieldsOf({{'x'}, {'y'}}), false);
  // Leaves out the last argument to cover its default, which shows contents. F1 is "ё" in code
  // page 866.
  printCommand(true, 0, 0, fieldsOf({{'4', 0x01, 0xF1}}), true);
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Info, L"output > bA...;...;"));
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Info, L"input  < 4[01h]ё;"));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
