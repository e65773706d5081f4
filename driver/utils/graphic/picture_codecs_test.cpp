#include "driver/utils/graphic/picture_codecs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/graphic/blank_picture_files.h"
#include "driver/utils/sanitizer_build.h"

namespace Plix10::Utils::Graphic {
namespace {

const Pixel kWhite(255, 255, 255), kBlack(0, 0, 0), kRed(200, 0, 0), kBlue(0, 0, 200);

// A run-length BMP of the given size over a four-colour palette (white,
// black, red, blue), its pixel data `stream` as the encoder wrote it.
std::string runLengthBmp(int bpp, int32_t width, int32_t height, const std::vector<uint8_t>& stream) {
  const uint32_t offset = 14 + 40 + 4 * 4;
  std::string out;
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "BM";
  le(offset + static_cast<uint32_t>(stream.size()), 4), le(0, 4), le(offset, 4);
  le(40, 4), le(static_cast<uint32_t>(width), 4), le(static_cast<uint32_t>(height), 4);
  le(1, 2), le(bpp, 2), le(bpp == 8 ? 1 : 2, 4), le(static_cast<uint32_t>(stream.size()), 4);
  le(0, 4), le(0, 4), le(4, 4), le(0, 4);
  for (const Pixel& p : {kWhite, kBlack, kRed, kBlue}) le(p.blue | (p.green << 8) | (p.red << 16), 4);
  out.append(stream.begin(), stream.end());
  return out;
}

// The decoded picture, one letter a pixel (W, K, R, B), rows top-down.
std::vector<std::string> letters(const DecodedPicture& picture) {
  std::vector<std::string> rows;
  const RgbRaster& r = picture.rgbRaster;
  for (uint32_t y = 0; y < r.height; ++y) {
    std::string row;
    for (uint32_t x = 0; x < r.width; ++x) {
      const Pixel p = r.at(x, y);
      row += p == kWhite ? 'W' : p == kBlack ? 'K' : p == kRed ? 'R' : p == kBlue ? 'B' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(RunLengthBmp, Rle8RunsAbsoluteRunsMovesAndLineEnds) {
  // Stored bottom row first. Row 2 (bottom): a run of 2 red, an absolute run
  // of 3 (odd: one pad byte), end of line. Row 1: a move of 2 right and 0 up,
  // one blue, end of line. Row 0: a run of 6 black ends the row without a
  // line end, then the end of the picture.
  const std::vector<uint8_t> stream = {2, 2, 0, 3, 1, 3, 0, 0x77, 0, 0,  //
                                       0, 2, 2, 0, 1, 3, 0, 0,           //
                                       6, 1, 0, 1};
  DecodedPicture picture;
  ASSERT_TRUE(decodeBmp(runLengthBmp(8, 6, 3, stream), picture));
  EXPECT_FALSE(picture.bilevel);
  EXPECT_EQ(letters(picture), (std::vector<std::string>{"KKKKKK", "WWBWWW", "RRKBWW"}));
}

TEST(RunLengthBmp, Rle4AlternatesNibblesAndPadsAbsoluteRuns) {
  // Bottom row: a run of 5 alternating black and red, end of line. Top row:
  // an absolute run of 5 (three bytes and one pad byte), then the end of the
  // picture.
  const std::vector<uint8_t> stream = {5, 0x12, 0,    0,  //
                                       0, 5,    0x31, 0x20, 0x30, 0, 0, 1};
  DecodedPicture picture;
  ASSERT_TRUE(decodeBmp(runLengthBmp(4, 5, 2, stream), picture));
  EXPECT_EQ(letters(picture), (std::vector<std::string>{"BKRWB", "KRKRK"}));
}

TEST(RunLengthBmp, AMoveAndAnEarlyEndLeaveTheRestAtIndexZero) {
  // A move of one right and one up from the bottom-left corner, one black,
  // then the end of the picture: everything else keeps palette index 0.
  const std::vector<uint8_t> stream = {0, 2, 1, 1, 1, 1, 0, 1};
  DecodedPicture picture;
  ASSERT_TRUE(decodeBmp(runLengthBmp(8, 3, 3, stream), picture));
  EXPECT_EQ(letters(picture), (std::vector<std::string>{"WWW", "WKW", "WWW"}));
}

TEST(RunLengthBmp, RunsThatLeaveThePictureAreRefused) {
  struct Case {
    const char* what;
    int bpp;
    int32_t height;
    std::vector<uint8_t> stream;
  };
  const Case kCases[] = {
      {"run past the row", 8, 2, {5, 1, 0, 1}},
      {"run past the row after a move", 8, 2, {0, 2, 2, 0, 3, 1, 0, 1}},
      {"absolute run past the row", 8, 2, {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}},
      {"RLE4 run past the row", 4, 2, {5, 0x11, 0, 1}},
      {"move past the right edge", 8, 2, {0, 2, 5, 0, 0, 1}},
      {"move past the top", 8, 2, {0, 2, 0, 3, 0, 1}},
      {"pixels after the last row", 8, 2, {0, 0, 0, 0, 1, 1, 0, 1}},
      {"line end past the last row", 8, 2, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"no end of the picture", 8, 2, {4, 1, 0, 0}},
      {"absolute run cut short", 8, 2, {0, 3, 1, 1}},
      {"move cut short", 8, 2, {0, 2, 1}},
      {"stored top-down", 8, -2, {0, 1}},
  };
  for (const Case& c : kCases) {
    DecodedPicture picture;
    EXPECT_FALSE(decodeBmp(runLengthBmp(c.bpp, 4, c.height, c.stream), picture)) << c.what;
  }
  // Each encoding belongs to its own depth.
  DecodedPicture picture;
  std::string mismatched = runLengthBmp(4, 4, 2, {0, 1});
  mismatched[30] = 1;  // RLE8 on a 4-bit picture
  EXPECT_FALSE(decodeBmp(mismatched, picture));
}

TEST(PictureFileSize, HeadersBeyondAnyUseAreRefusedWhateverTheDataHolds) {
  using namespace Testing;
  struct Case {
    const char* what;
    std::string bytes;
    bool decoded;
  };
  const Case kCases[] = {
      {"run-length BMP at the bound", blankRunLengthBmp(4096, 4096), true},
      {"run-length BMP one row past it", blankRunLengthBmp(4096, 4097), false},
      {"run-length BMP of 8192 x 8192", blankRunLengthBmp(8192, 8192), false},
      {"PNG at the bound", blankBilevelPng(4096, 4096), true},
      {"PNG of 8192 x 8192", blankBilevelPng(8192, 8192), false},
  };
  for (const Case& c : kCases) {
    DecodedPicture picture;
    const bool decoded = c.bytes[0] == 'B' ? decodeBmp(c.bytes, picture) : decodePng(c.bytes, picture);
    EXPECT_EQ(decoded, c.decoded) << c.what;
  }
}

// Room for the decoder's own bookkeeping, none for a picture of that size.
void limitAddressSpace(size_t headroom) {
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit bound{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &bound) != 0) std::_Exit(2);
}

TEST(PictureFileSize, ARefusedHeaderAllocatesNothing) {
#if defined(PLIX_ADDRESS_SANITIZER) || defined(PLIX_THREAD_SANITIZER) || defined(PLIX_MEMORY_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string bmp = Testing::blankRunLengthBmp(8192, 8192);
  const std::string png = Testing::blankBilevelPng(8192, 8192);
  EXPECT_EXIT(
      {
        limitAddressSpace(size_t{32} << 20);
        DecodedPicture picture;
        const bool refused = !decodeBmp(bmp, picture) && !decodePng(png, picture);
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Plix10::Utils::Graphic
