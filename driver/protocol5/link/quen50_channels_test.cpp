#include "driver/protocol5/link/quen50_channels.h"

#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_simple_transports.h"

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

TEST(CommandLogTest, FieldsHiddenOrReducedToLengths) {
  const std::vector<std::vector<unsigned char>> fields{{'A', 'b', 0x01}, {'7'}};
  EXPECT_EQ(commandLogLine(false, 'b', 'A', fields, true, false), L"output > bAAb[01h];7;");
  EXPECT_EQ(commandLogLine(true, 0, 0, fields, false, false), L"input  < ...;...;");
  EXPECT_EQ(commandLogLine(false, 'B', '1', fields, true, true), L"output > B1[3];[1];");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
