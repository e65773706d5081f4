/*
 * Checks printing at once and deferred printing through the PB commands the simulated register
 * receives. The fixture wraps the two public calls, so a test fills a parameter list, gets back an
 * error code with 0 for success, and then looks at the recorded commands or at the device's item
 * queues. Expected offsets and chunk sizes follow from a 576-dot line and from rows packed eight
 * dots to a byte.
 */
#include <gtest/gtest.h>

#include "driver/protocol5/settings/picture_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class PicturePrintTest : public PictureRig {
 protected:
  int printBuffer(Lists& lists) {
    return errorOf([&] { device->printPixelBuffer(lists.in, lists.out, lists.user); });
  }
  int printFile(Lists& lists) {
    return errorOf([&] { device->printPicture(lists.in, lists.out, lists.user); });
  }
  // One byte per dot: 0 is blank, and any other value used here prints black.
  static Utils::CmdBuf dots(size_t count, uint8_t value = 0) {
    Utils::CmdBuf buffer;
    buffer.resize(count, value);
    return buffer;
  }
};

// Thirty dots at width 10 make three rows of two bytes. Dot 0 is the top bit of the first byte,
// 0x80. Dot 9 is the second bit of the second byte, 0x40. Dot 28 is row 2, column 8, so it sets
// 0x80 in the last byte. The values 1 and 0xFF print alike.
TEST_F(PicturePrintTest, PixelBufferGoesOutAsPackedRows) {
  Utils::CmdBuf buffer = dots(30);
  buffer[0] = 1;
  buffer[9] = 0xFF;
  buffer[28] = 1;
  Lists lists;
  lists.integer(LIBPLIX_PARAM_WIDTH, 10).array(LIBPLIX_PARAM_PIXEL_BUFFER, buffer);
  ASSERT_EQ(printBuffer(lists), 0);
  const auto sent = commands("PB");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text(0), "0");
  EXPECT_EQ(sent[0].text(1), "1");
  EXPECT_EQ(sent[0].field(2), (P5Sim::Bytes{0x80, 0x40, 0, 0, 0, 0x80}));
  EXPECT_EQ(sent[0].text(3), "10");
  EXPECT_TRUE(lists.out.empty());
}

TEST_F(PicturePrintTest, PixelBufferPlacementRepeatAndDeferral) {
  // A 200-dot picture of 10 rows on the register's 576-dot line.
  struct Case {
    int alignment;
    int margin;
    int repeat;
    int defer;
    int offset;  // -1: nothing printed now
    // For printed cases the rows sent, for deferred ones the height of the queued picture. Zero
    // means the item lands in neither queue.
    size_t rows;
  };
  // Centring leaves (576 - 200) / 2 = 188 dots on the left and right alignment 376; the margin is
  // added to either. A repeat of 0 prints once, like 1. The overlay mode and the unknown mode 10
  // still return success, though nothing is printed or queued.
  const Case cases[] = {
      {LIBPLIX_ALIGNMENT_LEFT, 0, 1, LIBPLIX_DEFER_NONE, 0, 10},
      {LIBPLIX_ALIGNMENT_CENTER, 10, 1, LIBPLIX_DEFER_NONE, 10 + 188, 10},
      {LIBPLIX_ALIGNMENT_RIGHT, 10, 1, LIBPLIX_DEFER_NONE, 10 + 376, 10},
      {LIBPLIX_ALIGNMENT_LEFT, 0, 3, LIBPLIX_DEFER_NONE, 0, 30},
      {LIBPLIX_ALIGNMENT_LEFT, 0, 0, LIBPLIX_DEFER_NONE, 0, 10},
      {LIBPLIX_ALIGNMENT_LEFT, 0, 3, LIBPLIX_DEFER_PRE, -1, 30},
      {LIBPLIX_ALIGNMENT_LEFT, 0, 1, LIBPLIX_DEFER_POST, -1, 10},
      {LIBPLIX_ALIGNMENT_LEFT, 0, 1, LIBPLIX_DEFER_OVERLAY, -1, 0},
      {LIBPLIX_ALIGNMENT_LEFT, 0, 1, 10, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alignment << " " << c.repeat << " " << c.defer);
    layer.clearCommands();
    // Items queued by an earlier case would otherwise spoil the checks for one item or for empty
    // queues.
    device->clearPrePostItems();
    Lists lists;
    lists.integer(LIBPLIX_PARAM_WIDTH, 200).array(LIBPLIX_PARAM_PIXEL_BUFFER, dots(2000, 1));
    lists.integer(LIBPLIX_PARAM_ALIGNMENT, c.alignment).integer(LIBPLIX_PARAM_LEFT_MARGIN, c.margin);
    lists.integer(LIBPLIX_PARAM_REPEAT_NUMBER, c.repeat).integer(LIBPLIX_PARAM_DEFER, c.defer);
    ASSERT_EQ(printBuffer(lists), 0);
    const auto sent = commands("PB");
    if (c.offset >= 0) {
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent[0].text(0), std::to_string(c.offset));
      size_t bytes = 0;
      for (const auto& command : sent) bytes += command.field(2).size();
      // A 200-dot row packs into 25 bytes. Summing over the commands keeps the check independent
      // of how the rows are split into chunks.
      EXPECT_EQ(bytes, c.rows * 25);
      continue;
    }
    EXPECT_TRUE(sent.empty());
    // Only meaningful for the two modes that queue; cases with no rows look at both queues
    // instead.
    auto& queue = c.defer == LIBPLIX_DEFER_PRE ? device->itemQueues().preItems : device->itemQueues().postItems;
    if (c.rows == 0) {
      EXPECT_TRUE(device->itemQueues().preItems.empty());
      EXPECT_TRUE(device->itemQueues().postItems.empty());
      continue;
    }
    ASSERT_EQ(queue.size(), 1u);
    const auto& item = static_cast<const Receipt::ItemPicture&>(*queue[0]);
    ASSERT_NE(item.picture(), nullptr);
    EXPECT_EQ(item.picture()->height(), c.rows);
  }
}

TEST_F(PicturePrintTest, RefusalsComeBeforeAnythingPrints) {
  struct Case {
    const char* name;
    std::function<void(Lists&)> fill;
    int error;
  };
  const auto buffer = [](Lists& lists, int width, size_t bytes) {
    lists.integer(LIBPLIX_PARAM_WIDTH, width).array(LIBPLIX_PARAM_PIXEL_BUFFER, dots(bytes, 1));
  };
  // The limits are hit by small amounts: 577 dots on a 576-dot line, or a margin of 77 beside 500
  // dots, which also makes 577. Scaling counts too, as 300 dots at 200 % are 600. The last case
  // asks for 10 rows two thousand million times over, which has to be refused before memory is
  // requested for it.
  const Case cases[] = {
      {"nothing", [](Lists&) {}, LIBPLIX_ERROR_NO_REQUIRED_PARAM},
      {"no buffer", [](Lists& l) { l.integer(LIBPLIX_PARAM_WIDTH, 8); }, LIBPLIX_ERROR_NO_REQUIRED_PARAM},
      {"width 0", [&](Lists& l) { buffer(l, 0, 10); }, LIBPLIX_ERROR_INVALID_PARAM},
      {"alignment 5",
       [&](Lists& l) {
         buffer(l, 8, 8);
         l.integer(LIBPLIX_PARAM_ALIGNMENT, 5);
       },
       LIBPLIX_ERROR_INVALID_ALIGNMENT},
      {"last alignment counts",
       [&](Lists& l) {
         buffer(l, 8, 8);
         // The parameter is given twice, and the later value wins: 7 is refused although 1 came
         // first.
         l.integer(LIBPLIX_PARAM_ALIGNMENT, 1).integer(LIBPLIX_PARAM_ALIGNMENT, 7);
       },
       LIBPLIX_ERROR_INVALID_ALIGNMENT},
      {"wider than the line", [&](Lists& l) { buffer(l, 577, 577); }, LIBPLIX_ERROR_PICTURE_TOO_BIG},
      {"scaled past the line",
       [&](Lists& l) {
         buffer(l, 300, 300);
         l.real(LIBPLIX_PARAM_SCALE_PERCENT, 200);
       },
       LIBPLIX_ERROR_PICTURE_TOO_BIG},
      {"margin one dot too many",
       [&](Lists& l) {
         buffer(l, 500, 500);
         l.integer(LIBPLIX_PARAM_LEFT_MARGIN, 77);
       },
       LIBPLIX_ERROR_INVALID_LEFT_MARGIN},
      {"negative margin",
       [&](Lists& l) {
         buffer(l, 8, 8);
         l.integer(LIBPLIX_PARAM_LEFT_MARGIN, -1);
       },
       LIBPLIX_ERROR_INVALID_LEFT_MARGIN},
      {"repeat beyond any memory",
       [&](Lists& l) {
         buffer(l, 500, 5000);
         l.integer(LIBPLIX_PARAM_REPEAT_NUMBER, 2000000000);
       },
       LIBPLIX_ERROR_PICTURE_TOO_BIG},
  };
  for (const Case& c : cases) {
    Lists lists;
    c.fill(lists);
    EXPECT_EQ(printBuffer(lists), c.error) << c.name;
  }
  Lists missing;
  missing.integer(LIBPLIX_PARAM_WIDTH, 8);
  try {
    device->printPixelBuffer(missing.in, missing.out, missing.user);
  } catch (const Utils::Exception& error) {
    // The message has to name the parameter that is missing, so the caller can tell it from the
    // width.
    EXPECT_NE(error.description().find(L"PIXEL_BUFFER"), std::wstring::npos);
  }
  // Nothing clears the record in this test, so one check covers every refusal above.
  EXPECT_EQ(sent("PB"), 0u);
}

TEST_F(PicturePrintTest, PictureFileIsScaledAlignedAndChunked) {
  const auto wide = pictureFile("wide.bmp", 1000, 4, {{0, 0}});
  Lists scaled;
  // Half of 1000 × 4 is 500 × 2. Right alignment puts it at 576 - 500 = 76, and 500 dots need 63
  // bytes a row, the last one partly padding.
  scaled.file(wide).real(LIBPLIX_PARAM_SCALE_PERCENT, 50).integer(LIBPLIX_PARAM_ALIGNMENT, LIBPLIX_ALIGNMENT_RIGHT);
  ASSERT_EQ(printFile(scaled), 0);
  auto sent = commands("PB");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text(3), "500");
  EXPECT_EQ(sent[0].text(0), "76");
  EXPECT_EQ(sent[0].field(2).size(), 2u * 63);

  layer.clearCommands();
  Lists tall;
  tall.file(pictureFile("tall.bmp", 384, 100));
  ASSERT_EQ(printFile(tall), 0);
  sent = commands("PB");
  // Sixteen rows of 48 bytes fill a 768-byte chunk. A hundred rows make six of those plus a last
  // chunk of 4 rows.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[0].field(2).size(), 768u);
  EXPECT_EQ(sent[6].field(2).size(), 4u * 48);
  EXPECT_EQ(printed().size(), 7u + 1u);
}

TEST_F(PicturePrintTest, PictureFileRefusals) {
  const auto fits = pictureFile("fits.bmp", 500, 2);
  struct Case {
    const char* name;
    std::function<void(Lists&)> fill;
    int error;
  };
  // 500 dots at 116 % are 580, too wide with no margin at all. At full size the same file fits,
  // and only the margin of 77 pushes it past 576.
  const Case cases[] = {
      {"no file name", [](Lists&) {}, LIBPLIX_ERROR_NO_REQUIRED_PARAM},
      {"missing file", [&](Lists& l) { l.file(home / "none.bmp"); }, LIBPLIX_ERROR_FILE_NOT_FOUND},
      {"alignment", [&](Lists& l) { l.file(fits).integer(LIBPLIX_PARAM_ALIGNMENT, 3); },
       LIBPLIX_ERROR_INVALID_ALIGNMENT},
      {"too wide even without margin", [&](Lists& l) { l.file(fits).real(LIBPLIX_PARAM_SCALE_PERCENT, 116); },
       LIBPLIX_ERROR_PICTURE_TOO_BIG},
      {"margin", [&](Lists& l) { l.file(fits).integer(LIBPLIX_PARAM_LEFT_MARGIN, 77); },
       LIBPLIX_ERROR_INVALID_LEFT_MARGIN},
  };
  for (const Case& c : cases) {
    Lists lists;
    c.fill(lists);
    EXPECT_EQ(printFile(lists), c.error) << c.name;
  }
  EXPECT_EQ(sent("PB"), 0u);
}

// An item's offset is final: it is sent as stored, without being aligned or checked against the
// line again. That is why the placement has to be settled before the item is made.
TEST_F(PicturePrintTest, DeferredPictureItemPrintsAtItsOffset) {
  auto item = std::make_unique<Receipt::ItemPicture>();
  item->setOffset(40);
  item->setPicture(Utils::Graphic::Image::create(16, 2));
  device->doPrintPicture(*item);
  const auto sent = commands("PB");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text(0), "40");
  EXPECT_EQ(sent[0].text(3), "16");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
