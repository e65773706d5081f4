#include "driver/protocol5/link/quen50_channels.h"

#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

class ChannelsTest : public LinkTest::LinkFixture {};

TEST_F(ChannelsTest, PacketSizesAreLearnedPerChannel) {
  attach();
  Quen50TrAppTransport trApp(&link);
  reg.setPacketSizeAnswer(195, "1024;");
  reg.setPacketSizeAnswer(197, ";");
  reg.setPacketSizeAnswer(201, "x;");
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC3, 256), 1024);
  EXPECT_EQ(LinkTest::hex(reg.received().back().data), "00 40 A9 A9 31 39 35");
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC5, 256), 256);
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC9, 300), 300);
}

TEST_F(ChannelsTest, PacketSizeFallsBackToTheDefaultAfterThreeEmptyAnswers) {
  attach();
  LinkTest::LogLines log;
  Quen50TrAppTransport trApp(&link);
  reg.setPacketSizeAnswer(195, "512;");
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC3, 256), 512);
  reg.setPacketSizeAnswer(194, "");
  reg.clearReceived();
  EXPECT_EQ(getSubSystemMaxPacketSize(trApp, 0xC2, 256), 256);
  ASSERT_EQ(reg.received().size(), 3u);
  EXPECT_EQ(LinkTest::hex(reg.received()[2].data), "03 40 A9 A9 31 39 34");
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Info,
                      L"Не удалось получить размер буфера 0xC2, установлено значение по умолчанию 256"));
}

TEST_F(ChannelsTest, PacketSizeQuestionFailuresBecomeDriverErrors) {
  attach();
  Quen50TrAppTransport trApp(&link);
  auto codeOf = [&](int channel) {
    try {
      getSubSystemMaxPacketSize(trApp, channel, 256);
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.description(), L"");
      return e.code();
    }
    return 0;
  };
  reg.addFault({P5Sim::FaultKind::DropAnswer, 0xC2});
  EXPECT_EQ(codeOf(0xC3), 2);
  reg.setTaskStatusSupported(false);
  EXPECT_EQ(codeOf(0xC3), 11);
}

TEST(CommandLogTest, FieldsHiddenOrReducedToLengths) {
  const std::vector<std::vector<unsigned char>> fields{{'A', 'b', 0x01}, {'7'}};
  EXPECT_EQ(commandLogLine(false, 'b', 'A', fields, true, false), L"output > bAAb[01h];7;");
  EXPECT_EQ(commandLogLine(true, 0, 0, fields, false, false), L"input  < ...;...;");
  EXPECT_EQ(commandLogLine(false, 'B', '1', fields, true, true), L"output > B1[3];[1];");
  // Texts of the register are in its code page: 0x8A 0xAA is "Кк".
  EXPECT_EQ(commandLogLine(false, 'b', 'A', {{0x8A, 0xAA}, {}}, true, false), L"output > bAКк;;");
  EXPECT_EQ(commandLogLine(true, 0, 0, {{'1', '2'}}, true, false), L"input  < 12;");
  EXPECT_EQ(commandLogLine(false, '0', '1', {}, true, false), L"output > 01");
}

TEST(CommandLogTest, PrintCommandWritesOneInfoLine) {
  LinkTest::LogLines log;
  printCommand(false, 'b', 'A', {{'x'}, {'y'}}, false);
  EXPECT_TRUE(log.has("FiscalPrinter", Logger::Info, L"output > bA...;...;"));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
