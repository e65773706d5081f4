/*
 * Exercises pictures through the Image interface, from gray values over edits in memory to files
 * on disk. Edit tests take a blank white picture, blacken chosen dots and compare whole rows as
 * vectors of 0 and 1. File tests share a fixture with a directory of its own for the running test;
 * their input comes from libpng, from a hand-built BMP or from generators of small files with huge
 * declared sizes. Expected failures pass through codeOf, which turns an exception into a code and
 * a description.
 */
#include "driver/utils/graphic/image.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "driver/logging/logger.h"
#include "driver/utils/exception.h"
#include "driver/utils/graphic/blank_picture_files.h"

namespace Plix10::Utils::Graphic {
namespace {

namespace fs = std::filesystem;

// Copies a row into a plain byte vector, so the comparisons do not depend on how ImageLine is
// defined.
std::vector<uint8_t> bytesOf(const ImageLine& line) { return std::vector<uint8_t>(line.begin(), line.end()); }

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("PLIX_TEST_TMP");
    // Process id and test name together keep tests that run at the same time out of each other's
    // files. PLIX_TEST_TMP, when set, replaces the system's temporary directory.
    dir_ = fs::path(base ? base : fs::temp_directory_path().string()) /
           ("image_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left behind if it died before
    // TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name) const { return dir_ / name; }

  static void writeBytes(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the test loads the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // An RGB PNG of w × h pixels coloured by `colour(x, y)`.
  template <class F>
  static void writePng(const fs::path& path, unsigned w, unsigned h, F colour) {
    std::vector<uint8_t> rgb;
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) {
        const Pixel p = colour(x, y);
        rgb.insert(rgb.end(), {p.red, p.green, p.blue});
      }
    png_image image;
    // libpng's simplified interface requires the structure to be zeroed before the version and the
    // size are filled in.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means rows without padding, which is how the bytes were collected. A
    // failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
  }

  fs::path dir_;
};

// Returns 0 when nothing is thrown and lets exceptions of other types through. The description is
// written only on an Exception, so callers preset it to "x" to tell an empty text from one that
// was never set.
int codeOf(const std::function<void()>& action, std::wstring* description = nullptr) {
  try {
    action();
  } catch (const Exception& e) {
    if (description) *description = e.description();
    return e.code();
  }
  return 0;
}

std::unique_ptr<Image> blank(unsigned w, unsigned h) { return std::unique_ptr<Image>(Image::create(w, h)); }

void fillBlack(Image& image) {
  for (unsigned y = 0; y < image.height(); ++y)
    for (unsigned x = 0; x < image.width(); ++x) image.setPixel(x, y, Pixel::black);
}

// --- Pixel ------------------------------------------------------------------

TEST(PixelTest, GrayIsComputedInWholeNumbersAroundTheWhiteThreshold) {
  struct Case {
    Pixel pixel;
    unsigned gray;
    bool white;
  };
  // Pure red, green and blue give 76, 149 and 29, together 254, while white must give 255.
  // Dropping the fraction for each channel separately would therefore fail the white case.
  const Case kCases[] = {
      {{127, 128, 128}, 127, false},
      {{128, 128, 128}, 128, true},  // in floating point this came out 127.99… and
                                     // printed black
      {{0, 0, 0}, 0, false},
      {{255, 255, 255}, 255, true},
      {{255, 0, 0}, 76, false},
      {{0, 255, 0}, 149, true},
      {{0, 0, 255}, 29, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.pixel.gray(), c.gray) << int(c.pixel.red) << "," << int(c.pixel.green) << "," << int(c.pixel.blue);
    EXPECT_EQ(c.pixel.isWhite(), c.white) << int(c.pixel.red);
  }
}

TEST(PixelTest, IntegerFormTakesTheThreeLowBytes) {
  const Pixel p(0x123456u);
  EXPECT_EQ(p.red, 0x12);
  EXPECT_EQ(p.green, 0x34);
  EXPECT_EQ(p.blue, 0x56);
  EXPECT_EQ(p.color(), 0x123456u);
  // A filled top byte, as in colours that carry alpha, must leave no trace.
  EXPECT_EQ(Pixel(0xFF123456u).color(), 0x123456u);
  EXPECT_EQ(Pixel::white.color(), 0xFFFFFFu);
  EXPECT_EQ(Pixel::black.color(), 0u);
}

// --- Blank pictures, rows and editing ----------------------------------------

TEST(ImageTest, RowReaderShowsDarkPixelsAsOnes) {
  auto image = blank(3, 2);
  EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{0, 0, 0}));
  image->setPixel(1, 0, Pixel::black);
  EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(bytesOf(image->getLine(1)), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(image->pixel(1, 0), Pixel::black);
  EXPECT_EQ(image->pixel(0, 0), Pixel::white);

  // A light gray is written as white, a dark gray as black.
  image->setPixel(0, 1, Pixel(128, 128, 128));
  // One step less red brings the gray down to 127, just under the threshold of 128, so column 2
  // turns dark while column 0 stays light.
  image->setPixel(2, 1, Pixel(127, 128, 128));
  EXPECT_EQ(bytesOf(image->getLine(1)), (std::vector<uint8_t>{0, 0, 1}));
}

TEST(ImageTest, RowsOutsideThePictureAreBlankAndFullWidth) {
  auto image = blank(384, 10);
  // With every dot black, zeros from a row outside the picture cannot be mistaken for its content.
  fillBlack(*image);
  // One row before the first, the row just past the last, and one far beyond.
  for (int row : {-1, 10, 1000}) EXPECT_EQ(bytesOf(image->getLine(row)), std::vector<uint8_t>(384, 0)) << row;
  EXPECT_EQ(bytesOf(image->getLine(9)), std::vector<uint8_t>(384, 1));
}

TEST(ImageTest, CropKeepsTheTopLeftPartOnlyWhenTooLarge) {
  struct Case {
    unsigned w, h, wantW, wantH;
  };
  // Against a limit of 100 × 50 these are too high, small enough, too wide, and exactly at the
  // limit.
  const Case kCases[] = {{80, 200, 80, 50}, {60, 40, 60, 40}, {150, 40, 100, 40}, {100, 50, 100, 50}};
  for (const auto& c : kCases) {
    auto image = blank(c.w, c.h);
    image->setPixel(0, 0, Pixel::black);
    // For 80 × 200 this dot lies at (79, 199) and is cut away, so (79, 49) must read white
    // afterwards.
    image->setPixel(c.w - 1, c.h - 1, Pixel::black);
    image->crop(100, 50);
    EXPECT_EQ(image->width(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(image->height(), c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(image->pixel(0, 0), Pixel::black);
    // The far corner survives only when nothing was cut.
    const bool uncut = c.w == c.wantW && c.h == c.wantH;
    EXPECT_EQ(image->pixel(c.wantW - 1, c.wantH - 1) == Pixel::black, uncut) << c.w << "x" << c.h;
  }
}

TEST(ImageTest, ExpandAddsWhiteMarginsInLeftRightTopBottomOrder) {
  auto image = blank(100, 100);
  fillBlack(*image);
  // Four different margins make any swap of the arguments visible: the width becomes 10 + 100 + 20
  // = 130 and the height 0 + 100 + 5 = 105.
  image->expand(10, 20, 0, 5);
  ASSERT_EQ(image->width(), 130u);
  ASSERT_EQ(image->height(), 105u);
  std::vector<uint8_t> content(130, 0);
  // The old columns 0 to 99 now lie at 10 to 109.
  std::fill(content.begin() + 10, content.begin() + 110, 1);
  EXPECT_EQ(bytesOf(image->getLine(0)), content);
  EXPECT_EQ(bytesOf(image->getLine(99)), content);
  // Row 99 was the last one with content, so the bottom margin is rows 100 to 104.
  for (int row : {100, 104}) EXPECT_EQ(bytesOf(image->getLine(row)), std::vector<uint8_t>(130, 0)) << row;
}

TEST(ImageTest, ResizeInterpolatesAndKeepsTwoColours) {
  auto image = blank(4, 2);
  for (unsigned y = 0; y < 2; ++y)
    for (unsigned x = 0; x < 2; ++x) image->setPixel(x, y, Pixel::black);
  // Doubling both sides moves the colour edge from between columns 1 and 2 to between columns 3
  // and 4. Mixed values near the edge must still settle on one of the two colours.
  image->resize(8, 4);
  ASSERT_EQ(image->width(), 8u);
  ASSERT_EQ(image->height(), 4u);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(bytesOf(image->getLine(row)), (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0})) << row;

  // A side cut to nothing leaves a picture without dots: no row has one.
  image->resize(0, 10);
  EXPECT_EQ(image->width(), 0u);
  EXPECT_EQ(image->height(), 10u);
  // Row 3 lies inside the ten rows, yet it has no columns to report.
  EXPECT_TRUE(bytesOf(image->getLine(3)).empty());
  image = blank(4, 2);
  image->resize(3, 0);
  EXPECT_EQ(image->width(), 3u);
  EXPECT_EQ(image->height(), 0u);
  EXPECT_EQ(bytesOf(image->getLine(0)), std::vector<uint8_t>(3, 0));  // outside the picture
}

TEST(ImageTest, QuarterTurnsAreExactAndOtherAnglesGrowTheCanvas) {
  auto image = blank(3, 2);
  image->setPixel(2, 0, Pixel::black);  // top right
  image->rotate(90);                    // counter-clockwise: top right goes to top left
  ASSERT_EQ(image->width(), 2u);
  ASSERT_EQ(image->height(), 3u);
  EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{1, 0}));
  // Turning back must restore both the size and the dot, which shows that a quarter turn loses
  // nothing.
  image->rotate(-90);
  ASSERT_EQ(image->width(), 3u);
  EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{0, 0, 1}));
  // The dot at (2, 0) moves to the opposite corner, (0, 1), so it is looked for in row 1.
  image->rotate(180);
  EXPECT_EQ(bytesOf(image->getLine(1)), (std::vector<uint8_t>{1, 0, 0}));

  auto square = blank(100, 100);
  fillBlack(*square);
  square->rotate(45);
  // The diagonal of a 100 × 100 square is about 141.4, so either way of rounding is accepted.
  EXPECT_GE(square->width(), 141u);
  EXPECT_LE(square->width(), 142u);
  EXPECT_EQ(square->pixel(0, 0), Pixel::white);  // the corner the square no longer covers
  EXPECT_EQ(square->pixel(square->width() / 2, square->height() / 2), Pixel::black);
}

TEST(ImageTest, RotationsWithoutAnAngleOrACanvasAreRefused) {
  const float kNotAnAngle[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  for (float degrees : kNotAnAngle) {
    auto image = blank(3, 2);
    image->setPixel(2, 0, Pixel::black);
    // The off-centre dot shows that the content stays in place as well as the size.
    image->rotate(degrees);
    EXPECT_EQ(image->width(), 3u) << degrees;
    EXPECT_EQ(image->height(), 2u) << degrees;
    EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{0, 0, 1})) << degrees;
  }

  // Askew, a strip of a million dots would need a canvas of about 5e11.
  auto strip = blank(1u << 20, 1);
  strip->rotate(45);
  // An unchanged size shows that the turn was dropped as a whole, without cutting the result to
  // fit.
  EXPECT_EQ(strip->width(), 1u << 20);
  EXPECT_EQ(strip->height(), 1u);
  strip->rotate(90);  // quarter turns never grow the canvas
  EXPECT_EQ(strip->width(), 1u);
}

TEST(ImageTest, CopyIsIndependent) {
  auto image = blank(2, 2);
  std::unique_ptr<Image> twin(image->copy());
  // Writing to the copy would show up in the original if the two shared their dots.
  twin->setPixel(0, 0, Pixel::black);
  EXPECT_EQ(image->pixel(0, 0), Pixel::white);
  EXPECT_EQ(twin->pixel(0, 0), Pixel::black);
  EXPECT_EQ(twin->width(), 2u);
}

TEST(ImageTest, AnObjectWithoutPictureIgnoresEditsAndCannotBeSaved) {
  // A size of 0 × 0 is how a test gets an object that holds no picture.
  auto image = blank(0, 0);
  // This size would be accepted for a real picture; here it must not bring one into being.
  image->resize(10, 10);
  image->rotate(90);
  image->crop(1, 1);
  image->expand(1, 1, 1, 1);
  image->setPixel(0, 0, Pixel::black);
  EXPECT_EQ(image->width(), 0u);
  EXPECT_EQ(image->height(), 0u);
  EXPECT_TRUE(bytesOf(image->getLine(0)).empty());
  std::wstring description = L"x";
  // The path is spelled as std::wstring because a bare wide literal converts equally well to a
  // filesystem path, which makes the call ambiguous.
  EXPECT_EQ(codeOf([&] { image->save(std::wstring(L"/tmp/never-written.bmp")); }, &description), 155);
  EXPECT_TRUE(description.empty());
}

TEST(ImageTest, SizesBeyondAnyReceiptAreRefusedNotAllocated) {
  // The product is 2^40 dots, which becomes 0 in 32 bits, so a limit checked with a narrow
  // multiplication would let it through.
  EXPECT_EQ(blank(1u << 20, 1u << 20)->width(), 0u);
  auto image = blank(10, 10);
  image->expand(0xFFFFFFFFu, 10, 0, 0);  // would wrap the width around
  image->resize(1u << 20, 1u << 20);
  // Both edits were refused, so the picture keeps the size it had before them.
  EXPECT_EQ(image->width(), 10u);
  EXPECT_EQ(image->height(), 10u);
}

TEST(ImageTest, LogWritesOneLinePerRow) {
  std::vector<Logger::Line> lines;
  std::mutex linesMutex;
  Logger::instance().setLineObserver([&](const Logger::Line& line) {
    std::lock_guard<std::mutex> lock(linesMutex);
    // Lines of other categories reach the same observer and must not be counted.
    if (line.category == "PictureTest") lines.push_back(line);
  });
  auto image = blank(2, 1);
  image->setPixel(0, 0, Pixel::black);
  image->log("PictureTest");
  // The observer refers to local variables, so it has to go before they do. It is removed ahead of
  // the assertions because a failing ASSERT returns from the test at once.
  Logger::instance().setLineObserver({});
  ASSERT_EQ(lines.size(), 1u);
  // The light second column stays as a trailing blank, so the text is as long as the picture is
  // wide.
  EXPECT_EQ(lines[0].message, L"* ");
  EXPECT_EQ(lines[0].level, Logger::Info);
}

// --- Files ---------------------------------------------------------------------

TEST_F(ImageFiles, ColourPngIsDitheredToTwoColours) {
  const auto path = file("photo.png");
  // Left half black, right half white, bottom row a 50% gray.
  writePng(path, 64, 8, [](unsigned x, unsigned y) {
    // This row covers both halves, so the counts below leave it out.
    if (y == 7) return Pixel(128, 128, 128);
    return x < 32 ? Pixel(10, 200, 0) /* dark green: gray 120 */ : Pixel(250, 250, 250);
  });
  std::unique_ptr<Image> image(Image::create(path.wstring()));
  ASSERT_EQ(image->width(), 64u);
  ASSERT_EQ(image->height(), 8u);
  for (unsigned y = 0; y < 8; ++y)
    for (unsigned x = 0; x < 64; ++x) {
      // Dithering must end in exactly these two colours, with no gray in between.
      const Pixel p = image->pixel(x, y);
      ASSERT_TRUE(p == Pixel::black || p == Pixel::white) << x << "," << y;
    }
  // Error diffusion scatters dots over the mid-tones instead of a hard
  // threshold: gray 120 comes out about 53% dark, gray 250 blank.
  int darkLeft = 0, darkRight = 0;
  // Seven rows of 32 columns give 224 dots for each half.
  for (int row = 0; row < 7; ++row) {
    const auto line = bytesOf(image->getLine(row));
    darkLeft += static_cast<int>(std::count(line.begin(), line.begin() + 32, 1));
    darkRight += static_cast<int>(std::count(line.begin() + 32, line.end(), 1));
  }
  // Gray 120 lacks 135 of 255, or about 53%, which is some 119 of the 224 dots. The bounds work
  // out as 100 and 136, leaving room for the scatter at the edges.
  EXPECT_GT(darkLeft, 224 * 45 / 100);
  EXPECT_LT(darkLeft, 224 * 61 / 100);
  EXPECT_EQ(darkRight, 0);
}

TEST_F(ImageFiles, LoadFailuresAreFileErrorsWithoutText) {
  writeBytes(file("notes.txt"), "just some text, no picture here\n");
  std::string truncatedBmp = "BM";
  // Together with "BM" this makes 62 bytes, as long as the headers and palette of a two-colour
  // BMP, so the file has the right mark and length but only zeros in its fields.
  truncatedBmp.append(60, '\0');
  writeBytes(file("broken.bmp"), truncatedBmp);
  // The signature is correct, so the failure has to be noticed in what follows it.
  writeBytes(file("broken.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
  writeBytes(file("empty.bmp"), "");
  // Valid files of a few kilobytes whose headers claim 8192 × 8192 dots.
  writeBytes(file("huge.bmp"), Testing::blankRunLengthBmp(8192, 8192));
  // Both huge files are well formed, with 67,108,864 dots each, so it is their size that must get
  // them refused.
  writeBytes(file("huge.png"), Testing::blankBilevelPng(8192, 8192));
  for (const auto& name :
       {"notes.txt", "broken.bmp", "broken.png", "empty.bmp", "missing.png", "", "huge.bmp", "huge.png"}) {
    std::wstring description = L"x";
    // An empty name has to stay an empty path, since joining it to the directory would name the
    // directory itself, which is tried separately below.
    const auto path = std::string(name).empty() ? std::wstring() : file(name).wstring();
    // Should a load succeed against expectation, the delete frees the picture and the code comes
    // out as 0, which fails the comparison.
    EXPECT_EQ(codeOf([&] { delete Image::create(path); }, &description), 155) << name;
    EXPECT_TRUE(description.empty()) << name;
  }
  std::wstring description = L"x";
  // A directory exists under its name but holds no picture data to read.
  EXPECT_EQ(codeOf([&] { delete Image::create(dir_.wstring()); }, &description), 155);
}

TEST_F(ImageFiles, SaveWritesBmpWhateverTheExtensionAndLoadsBack) {
  auto image = blank(37, 3);  // 37 columns: a row is padded to 8 bytes
  image->setPixel(0, 0, Pixel::black);
  // The last column falls into the fifth byte of its row, so a row cut to 32 columns would lose
  // this dot.
  image->setPixel(36, 2, Pixel::black);
  image->setPixel(20, 1, Pixel::black);
  const auto path = file("picture.png");
  image->save(path.wstring());
  const std::string bytes = readBytes(path);
  ASSERT_GE(bytes.size(), 62u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // The headers take 14 + 40 bytes and the palette 8. Each row needs 37 bits, which is 5 bytes,
  // rounded up to a multiple of 4.
  EXPECT_EQ(bytes.size(), 62u + 8u * 3u);
  // The bit count stands 14 bytes into the second header, which itself starts at byte 14.
  EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 1);  // bits per pixel

  std::unique_ptr<Image> loaded(Image::create(path.wstring()));
  ASSERT_EQ(loaded->width(), 37u);
  ASSERT_EQ(loaded->height(), 3u);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(bytesOf(loaded->getLine(row)), bytesOf(image->getLine(row))) << row;

  // The path-object form writes the same file.
  image->save(file("other.bmp"));
  // The two names have different extensions, so equal bytes also show that the extension plays no
  // part.
  EXPECT_EQ(readBytes(file("other.bmp")), bytes);
}

TEST_F(ImageFiles, SaveFailuresAreFileErrors) {
  auto image = blank(4, 4);
  // An empty path, a folder that does not exist, and a path that is already a directory.
  for (const auto& path : {std::wstring(), (dir_ / "no-such-folder" / "x.bmp").wstring(), dir_.wstring()}) {
    std::wstring description = L"x";
    EXPECT_EQ(codeOf([&] { image->save(path); }, &description), 155) << fs::path(path);
    EXPECT_TRUE(description.empty());
  }
}

// A BMP written by hand: `bpp` 1 or 24, rows listed top-down.
std::string handBmp(int bpp, const std::vector<std::vector<Pixel>>& rows, bool topDown,
                    const std::array<Pixel, 2>& palette = {Pixel::black, Pixel::white}) {
  // The width is taken from the first row, so there must be at least one row and all must have the
  // same length.
  const uint32_t w = static_cast<uint32_t>(rows[0].size()), h = static_cast<uint32_t>(rows.size());
  // Rows are padded to whole groups of 4 bytes: 3 pixels take 4 bytes at 1 bit each and 12 bytes
  // at 24 bits, where 9 carry colour.
  const uint32_t stride = ((w * bpp + 31) / 32) * 4;
  const uint32_t offset = 14 + 40 + (bpp == 1 ? 8 : 0);
  std::string out;
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "BM";
  le(offset + stride * h, 4), le(0, 4), le(offset, 4);
  // A negative height marks rows stored from the top; 2 rows are then written as 0xFFFFFFFE.
  le(40, 4), le(w, 4), le(topDown ? static_cast<uint32_t>(-static_cast<int32_t>(h)) : h, 4);
  le(1, 2), le(bpp, 2), le(0, 4), le(stride * h, 4), le(0, 4), le(0, 4), le(bpp == 1 ? 2 : 0, 4), le(0, 4);
  // Palette entries are blue, green, red and a zero byte, so blue goes into the low byte of the
  // little-endian value.
  if (bpp == 1)
    for (const Pixel& p : palette) le(p.blue | (p.green << 8) | (p.red << 16), 4);
  for (uint32_t i = 0; i < h; ++i) {
    // Without the top-down mark the last row is stored first.
    const auto& row = rows[topDown ? i : h - 1 - i];
    std::string bytes(stride, '\0');
    for (uint32_t x = 0; x < w; ++x) {
      if (bpp == 24) {
        bytes[3 * x] = static_cast<char>(row[x].blue);
        bytes[3 * x + 1] = static_cast<char>(row[x].green);
        bytes[3 * x + 2] = static_cast<char>(row[x].red);
      } else if (row[x] == palette[1]) {
        // The leftmost pixel is the highest bit of its byte. A colour other than the second
        // palette entry leaves the bit at 0.
        bytes[x / 8] = static_cast<char>(bytes[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out += bytes;
  }
  return out;
}

TEST_F(ImageFiles, BmpRowsComeOutTopDownInBothStorageOrders) {
  const Pixel k = Pixel::black, w = Pixel::white;
  // The dots sit in opposite corners, so a picture loaded upside down would swap its two rows and
  // fail.
  const std::vector<std::vector<Pixel>> rows = {{k, w, w}, {w, w, k}};
  for (bool topDown : {false, true}) {
    const auto path = file(topDown ? "top_down.bmp" : "bottom_up.bmp");
    writeBytes(path, handBmp(24, rows, topDown));
    std::unique_ptr<Image> image(Image::create(path.wstring()));
    ASSERT_EQ(image->width(), 3u);
    ASSERT_EQ(image->height(), 2u);
    EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{1, 0, 0})) << topDown;
    EXPECT_EQ(bytesOf(image->getLine(1)), (std::vector<uint8_t>{0, 0, 1})) << topDown;
  }
}

TEST_F(ImageFiles, OneBitBmpKeepsItsPaletteAndEditsFollowIt) {
  // Index 0 white, index 1 black: the reverse of the pictures made here.
  const Pixel paper(250, 250, 240), ink(20, 20, 60);
  const std::vector<std::vector<Pixel>> rows = {{ink, paper, paper, paper}};
  const auto path = file("mono.bmp");
  writeBytes(path, handBmp(1, rows, false, {paper, ink}));
  std::unique_ptr<Image> image(Image::create(path.wstring()));
  // The file's own ink must come back, not a black that merely prints the same.
  EXPECT_EQ(image->pixel(0, 0), ink);
  EXPECT_EQ(image->pixel(1, 0), paper);
  EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{1, 0, 0, 0}));
  // White and black are not in this palette, so each edit has to pick the entry on its side of the
  // threshold. A fixed index, such as 1 for white, would print the picture inverted.
  image->setPixel(0, 0, Pixel::white);
  image->setPixel(3, 0, Pixel::black);
  EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{0, 0, 0, 1}));
  image->expand(1, 0, 0, 0);
  // The new margin takes the light colour of the palette, not pure white.
  EXPECT_EQ(image->pixel(0, 0), paper);
}

TEST_F(ImageFiles, OneBitPngKeepsItsPaletteInsteadOfDithering) {
  // A red logo on white, two palette entries: dithered, red (gray 76) would
  // print as scattered dots; kept, it prints solid.
  const Pixel red(255, 0, 0);
  // Both palette orders are tried, so that neither index can be taken for the dark one.
  for (const bool redFirst : {true, false}) {
    const uint8_t redIndex = redFirst ? 0 : 1;
    std::vector<uint8_t> indices;
    for (unsigned y = 0; y < 4; ++y)
      for (unsigned x = 0; x < 16; ++x) indices.push_back(x < 8 ? redIndex : static_cast<uint8_t>(1 - redIndex));
    const std::vector<uint8_t> colormap =
        redFirst ? std::vector<uint8_t>{255, 0, 0, 255, 255, 255} : std::vector<uint8_t>{255, 255, 255, 255, 0, 0};
    png_image picture;
    std::memset(&picture, 0, sizeof picture);
    picture.version = PNG_IMAGE_VERSION;
    picture.width = 16;
    picture.height = 4;
    picture.format = PNG_FORMAT_RGB_COLORMAP;
    picture.colormap_entries = 2;
    const auto path = file("logo.png");
    ASSERT_TRUE(png_image_write_to_file(&picture, path.c_str(), 0, indices.data(), 0, colormap.data()));
    // The bit depth follows the 8-byte signature, the chunk's length and type, and the width and
    // height, 4 bytes each, so it stands at byte 24. At another depth the test would not reach the
    // two-colour path.
    ASSERT_EQ(static_cast<int>(readBytes(path).at(24)), 1) << "the file is not a 1-bit PNG";

    std::unique_ptr<Image> image(Image::create(path.wstring()));
    ASSERT_EQ(image->width(), 16u);
    ASSERT_EQ(image->height(), 4u);
    EXPECT_EQ(image->pixel(0, 0), red) << redFirst;
    EXPECT_EQ(image->pixel(15, 3), Pixel::white) << redFirst;
    // Red has gray 76 and counts as dark, so its eight columns must be solid in every row.
    const std::vector<uint8_t> solid = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(bytesOf(image->getLine(row)), solid) << redFirst << " row " << row;
  }
}

TEST_F(ImageFiles, RunLengthBmpLoadsAsATwoColourPicture) {
  // 2 × 1, RLE8 over a black-and-white palette: one black, one white, the end mark.
  std::string bytes = handBmp(1, {{Pixel::black, Pixel::white}}, false);
  // Keeps the headers and the palette, 62 bytes, and drops the one uncompressed row so that
  // run-length data can take its place.
  bytes.resize(14 + 40 + 8);
  bytes[28] = 8;  // bits per pixel
  bytes[30] = 1;  // RLE8
  // Each pair is a count and an index: one dot of index 0, one of index 1, then a zero count with
  // the end code. The length is given because the text contains zero bytes and would otherwise end
  // at the first.
  bytes += std::string("\x01\x00\x01\x01\x00\x01", 6);
  const auto path = file("rle8.bmp");
  writeBytes(path, bytes);
  std::unique_ptr<Image> image(Image::create(path.wstring()));
  ASSERT_EQ(image->width(), 2u);
  ASSERT_EQ(image->height(), 1u);
  EXPECT_EQ(bytesOf(image->getLine(0)), (std::vector<uint8_t>{1, 0}));
}

}  // namespace
}  // namespace Plix10::Utils::Graphic
