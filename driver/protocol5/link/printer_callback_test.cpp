/*
 * Feeds channel frames to a recording listener and checks which line blocks come out. Most tests
 * call the receive method directly, so blocks are complete as soon as the call returns; the last
 * one sends the frames through a simulated register and a real link, and has to wait for them.
 * Recorded blocks and the count of dump lines are guarded, since they may be written on another
 * thread.
 */
#include "driver/protocol5/link/printer_callback.h"

#include <mutex>

#include "driver/logging/logger.h"
#include "driver/protocol5/link/link_test_support.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Bytes = std::vector<unsigned char>;

struct Block {
  int width;
  int lines;
  Bytes bytes;
};

class RecordingPrinterCallback : public PrinterCallback {
 public:
  explicit RecordingPrinterCallback(OnTransportDataListener* listener = nullptr)
      : PrinterCallback(listener, "P50PRN") {}
  // Copies the bytes, because the block passed in is a local of the caller and ends with the call.
  // The recorder's own mutex is needed since the hook runs on the receiving thread while the test
  // reads the list.
  void onImageReceived(int width, int lineCount, const Utils::CmdBuf& lines) override {
    std::lock_guard<std::mutex> guard(mutex);
    blocks.push_back({width, lineCount, lines.buffer()});
  }
  std::vector<Block> received() {
    std::lock_guard<std::mutex> guard(mutex);
    return blocks;
  }

  std::mutex mutex;
  std::vector<Block> blocks;
};

// Counts the "Printer" dump lines while alive.
class PrinterLines {
 public:
  PrinterLines() {
    Logger::instance().setLineObserver([this](const Logger::Line& line) {
      if (line.category == PrinterCallback::TAG) ++count_;
    });
  }
  ~PrinterLines() { Logger::instance().setLineObserver({}); }
  int count() const { return count_; }

 private:
  std::atomic<int> count_{0};
};

TEST(PrinterCallbackTest, BlocksFromFramesAsTheyArrive) {
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<Block> want;
  };
  // Width is the average line length in whole bytes times 8. Two lines of two bytes give 4 / 2 * 8
  // = 16; lines of three and one bytes also total 4 and give 16, although neither is that wide.
  const Case cases[] = {
      {"two lines, last first", {{0, 2, 0xAA, 0xBB}, {0, 2, 0xCC, 0xDD}, {1, 0}}, {{16, 2, {0xCC, 0xDD, 0xAA, 0xBB}}}},
      {"lines of different lengths", {{0, 3, 1, 2, 3}, {0, 1, 4}, {1, 0}}, {{16, 2, {4, 1, 2, 3}}}},
      {"wrong length byte ignored", {{0, 5, 0xAA}, {0, 1, 0xEE}, {1, 0}}, {{8, 1, {0xEE}}}},
      {"end without lines calls nothing", {{1, 0}}, {}},
      {"one-byte end frame ignored", {{0, 1, 0x11}, {1}}, {}},
      {"unknown first byte ignored", {{0, 1, 0x11}, {7, 1, 0x22}, {1, 0}}, {{8, 1, {0x11}}}},
      {"a delivered block starts the next afresh",
       {{0, 1, 0x11}, {1, 0}, {0, 1, 0x22}, {1, 0}},
       {{8, 1, {0x11}}, {8, 1, {0x22}}}},
  };
  for (const auto& c : cases) {
    RecordingPrinterCallback callback;
    for (const auto& frame : c.frames) callback.onDataReceived(frame);
    const auto got = callback.received();
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].width, c.want[i].width) << c.name;
      EXPECT_EQ(got[i].lines, c.want[i].lines) << c.name;
      EXPECT_EQ(LinkTest::hex(got[i].bytes), LinkTest::hex(c.want[i].bytes)) << c.name;
    }
  }
}

// The size check comes before the dump and the length check after it, so a frame with a wrong
// length byte or an unknown first byte is still dumped.
TEST(PrinterCallbackTest, OneByteFrameIsNotDumpedLongerOnesAre) {
  RecordingPrinterCallback callback;
  PrinterLines lines;
  callback.onDataReceived({0x01});
  EXPECT_EQ(lines.count(), 0);
  callback.onDataReceived({0x00, 0x05, 0xAA});
  callback.onDataReceived({0x09, 0x00});
  EXPECT_EQ(lines.count(), 2);
}

// An end frame after start yields nothing because the line count is back at zero. After the
// re-initialization only 0x33 may appear; 0x22 in front or behind would mean old lines survived.
TEST(PrinterCallbackTest, StartAndReinitDropHalfCollectedBlock) {
  RecordingPrinterCallback callback;
  callback.onDataReceived({0, 1, 0x11});
  callback.start();
  callback.onDataReceived({1, 0});
  EXPECT_TRUE(callback.received().empty());
  callback.onDataReceived({0, 1, 0x22});
  callback.onTransportReinit();
  callback.onDataReceived({0, 1, 0x33});
  callback.onDataReceived({1, 0});
  const auto got = callback.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(LinkTest::hex(got[0].bytes), "33");
  callback.stop();
}

class PrinterEventsOverLinkTest : public LinkTest::LinkFixture {};

TEST_F(PrinterEventsOverLinkTest, SimulatorLineBlocksReachTheListener) {
  attach();
  link.activate();
  RecordingPrinterCallback callback(&link);
  link.setSystemCallback(PrinterCallback::SYSTEM_ID, &callback);
  // Start empties any collected lines, so it has to come before the first frame is sent.
  callback.start();
  reg.sendUnsolicited(0xC7, {0x00, 0x02, 0xAA, 0xBB});
  reg.sendUnsolicited(0xC7, {0x00, 0x02, 0xCC, 0xDD});
  // A frame of another channel in between does not disturb the block.
  reg.sendUnsolicited(0xF5, {'L', 'O', 'G'});
  reg.sendUnsolicited(0xC7, {0x01, 0x00});
  // Frames arrive asynchronously. The end frame is sent last, so once a block is recorded all of
  // its lines have been handled.
  ASSERT_TRUE(LinkTest::eventually([&] { return !callback.received().empty(); }));
  const auto got = callback.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].width, 16);
  EXPECT_EQ(got[0].lines, 2);
  EXPECT_EQ(LinkTest::hex(got[0].bytes), "CC DD AA BB");
  // The callback is a local and is destroyed before the fixture's teardown, so the link is stopped
  // and its pointer to the callback cleared first.
  link.deactivate(false);
  link.setSystemCallback(PrinterCallback::SYSTEM_ID, nullptr);
  callback.stop();
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
