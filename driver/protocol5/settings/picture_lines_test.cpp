/*
 * Checks packing, chunking, building, repeating, scaling and aligning of pictures on images held
 * in memory, with no register involved. Expected bytes and offsets are written out by hand, and
 * refusals are compared by error code through errorOf.
 */
#include "driver/protocol5/settings/picture_lines.h"

#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;
using Utils::Graphic::Image;
using Utils::Graphic::Pixel;

Utils::CmdBuf bytes(std::vector<uint8_t> values) { return Utils::CmdBuf(values); }

ImagePtr blank(unsigned width, unsigned height) { return ImagePtr(Image::create(width, height)); }

TEST(PictureLines, PacksDotsMostSignificantBitFirst) {
  struct Case {
    std::vector<uint8_t> dots;
    std::vector<uint8_t> packed;
  };
  // Nine dark dots spill one bit into a second byte, whose unused low bits stay 0; an empty row
  // packs to no bytes.
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {0xFF, 0x80}},
      {{1, 0, 1, 0, 1, 0, 1, 0}, {0xAA}},
      {{}, {}},
      {{0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, {0x01, 0x40}},
  };
  for (const Case& c : cases) EXPECT_EQ(packPictureLine(bytes(c.dots)), bytes(c.packed));
}

// Rows are gathered up to 800 bytes and never split; a row longer than
// that goes alone.
TEST(PictureLines, ChunksHoldWholeRowsUpTo800Bytes) {
  struct Case {
    unsigned width;
    unsigned height;
    std::vector<size_t> chunkRows;
  };
  // A 384-dot row is 48 bytes, so 16 fit in a chunk. A 7000-dot row is 875 bytes and exceeds the
  // limit by itself; a 6400-dot row is exactly 800, so a second one no longer fits.
  const Case cases[] = {
      {384, 100, {16, 16, 16, 16, 16, 16, 4}}, {10, 3, {3}}, {7000, 3, {1, 1, 1}}, {6400, 2, {1, 1}}, {8, 0, {}},
  };
  for (const Case& c : cases) {
    ImagePtr picture = blank(c.width, c.height);
    std::vector<size_t> rows;
    std::vector<bool> firsts;
    forEachPictureChunk(*picture, [&](const Utils::CmdBuf& chunk, bool first) {
      // Dividing by the packed row length turns the chunk size back into a count of rows.
      rows.push_back(chunk.size() / ((c.width + 7) / 8));
      firsts.push_back(first);
      EXPECT_FALSE(chunk.empty());
    });
    EXPECT_EQ(rows, c.chunkRows) << c.width << "x" << c.height;
    for (size_t i = 0; i < firsts.size(); ++i) EXPECT_EQ(firsts[i], i == 0);
  }
}

TEST(PictureLines, ChunkBytesFollowThePicture) {
  ImagePtr picture = blank(10, 3);
  picture->setPixel(0, 0, Pixel::black);
  picture->setPixel(9, 0, Pixel::black);
  picture->setPixel(8, 2, Pixel::black);
  std::vector<Utils::CmdBuf> chunks;
  forEachPictureChunk(*picture, [&](const Utils::CmdBuf& chunk, bool) { chunks.push_back(chunk); });
  ASSERT_EQ(chunks.size(), 1u);
  // Each row takes two bytes. Dot 9 of row 0 is the second bit of byte 1, 0x40; dot 8 of row 2 is
  // the top bit of byte 5, 0x80.
  EXPECT_EQ(chunks[0], bytes({0x80, 0x40, 0x00, 0x00, 0x00, 0x80}));
}

TEST(PictureLines, PixelBufferRowsAndRefusals) {
  Utils::CmdBuf buffer;
  // At width 8, 25 bytes make three full rows and one byte left over.
  buffer.resize(25);
  buffer[0] = 1;
  // Byte 9 is column 1 of row 1, and 0x7F shows that a value other than 1 also counts as dark.
  buffer[9] = 0x7F;
  buffer[24] = 1;  // of an incomplete row: ignored
  ImagePtr picture = pictureFromPixelBuffer(buffer, 8);
  ASSERT_EQ(picture->width(), 8u);
  ASSERT_EQ(picture->height(), 3u);
  EXPECT_EQ(picture->pixel(0, 0), Pixel::black);
  EXPECT_EQ(picture->pixel(1, 1), Pixel::black);
  EXPECT_EQ(picture->pixel(1, 0), Pixel::white);

  EXPECT_EQ(errorOf([&] { pictureFromPixelBuffer(buffer, 0); }), LIBPLIX_ERROR_INVALID_PARAM);
  EXPECT_EQ(errorOf([&] { pictureFromPixelBuffer(buffer, -3); }), LIBPLIX_ERROR_INVALID_PARAM);
  // The refusal itself is checked above; this part looks at the text that comes with it.
  try {
    pictureFromPixelBuffer(buffer, 0);
  } catch (const Utils::Exception& error) {
    EXPECT_NE(error.description(), L"");
  }
}

TEST(PictureLines, RepeatStacksCopiesAndRefusesHugeOnes) {
  ImagePtr picture = blank(4, 10);
  picture->setPixel(1, 2, Pixel::black);
  EXPECT_EQ(repeatPicture(*picture, 0), nullptr);
  EXPECT_EQ(repeatPicture(*picture, 1), nullptr);
  ImagePtr repeated = repeatPicture(*picture, 3);
  ASSERT_NE(repeated, nullptr);
  ASSERT_EQ(repeated->height(), 30u);
  for (unsigned copy = 0; copy < 3; ++copy) {
    EXPECT_EQ(repeated->pixel(1, copy * 10 + 2), Pixel::black);
    EXPECT_EQ(repeated->pixel(1, copy * 10 + 3), Pixel::white);
  }
  // The count must be refused before an image is allocated: 40 dots times two billion is far over
  // the limit.
  EXPECT_EQ(errorOf([&] { repeatPicture(*picture, 2000000000); }), LIBPLIX_ERROR_PICTURE_TOO_BIG);
}

TEST(PictureLines, AlignmentOffsetsAndScale) {
  EXPECT_EQ(alignedOffset(LIBPLIX_ALIGNMENT_LEFT, 10, 384, 200), 10);
  EXPECT_EQ(alignedOffset(LIBPLIX_ALIGNMENT_CENTER, 10, 384, 200), 102);
  EXPECT_EQ(alignedOffset(LIBPLIX_ALIGNMENT_RIGHT, 10, 384, 200), 194);
  // The free width is odd here, and 185 / 2 is cut to 92.
  EXPECT_EQ(alignedOffset(LIBPLIX_ALIGNMENT_CENTER, 0, 385, 200), 92);
  for (int alignment : {-1, 3, 5}) EXPECT_EQ(errorOf([&] { checkAlignment(alignment); }), 153);
  EXPECT_TRUE(isUnscaled(100.0));
  EXPECT_FALSE(isUnscaled(100.5));
  EXPECT_FALSE(isUnscaled(50));
  // Half of 3 rows is 1.5, which is cut to 1.
  ImagePtr picture = blank(1000, 3);
  scalePicture(*picture, 50);
  EXPECT_EQ(picture->width(), 500u);
  EXPECT_EQ(picture->height(), 1u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
