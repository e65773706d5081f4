/*
 * Tests the numbered pictures a register keeps: uploading, printing by number, clearing and the
 * settings reset. Each device test works on a real folder on disk and a separately faked list of
 * its names. A typical test places files, sets the list, calls the device, then checks the folder,
 * the returned number or the commands sent. Folder and list do not follow each other, so a test
 * has to set both unless the mismatch is what it is about.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "driver/protocol5/settings/picture_store.h"
#include "driver/protocol5/settings/picture_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class PictureStoreTest : public PictureRig {
 protected:
  // The host lists the store as these names, whatever the folder holds.
  void listed(std::vector<std::string> names) { platform.fake->files = std::move(names); }
  // Creates the folder when needed, so it works before any upload. The width also serves as a mark
  // by which a test can tell later whose picture a file holds.
  void place(const std::string& name, unsigned width = 16) {
    std::filesystem::create_directories(store);
    std::unique_ptr<Utils::Graphic::Image> picture(Utils::Graphic::Image::create(width, 2));
    picture->save(store / name);
  }
  // Errors leave this helper as exceptions; a test that expects a refusal calls the device itself
  // inside errorOf.
  int upload(const std::filesystem::path& file, double scale = 100) {
    Lists lists;
    lists.file(file).real(LIBPLIX_PARAM_SCALE_PERCENT, scale);
    device->uploadPictureMemory(lists.in, lists.out, lists.user);
    return static_cast<int>(lists.output(LIBPLIX_PARAM_PICTURE_NUMBER)->asInteger());
  }
  int printByNumber(int number, int defer = LIBPLIX_DEFER_NONE) {
    Lists lists;
    lists.integer(LIBPLIX_PARAM_PICTURE_NUMBER, number).integer(LIBPLIX_PARAM_DEFER, defer);
    return errorOf([&] { device->printPictureByNumber(lists.in, lists.out, lists.user); });
  }
};

TEST(PictureStoreNames, OnlyNumberedNamesCountAndSortNumerically) {
  struct Case {
    const char* name;
    std::optional<int> number;
  };
  // Leading zeros do not matter, while a sign, a letter or a missing number disqualifies the name.
  // The limit is the largest 32-bit int: 2147483647 counts, one more is no number instead of an
  // overflow.
  const Case cases[] = {{"12.bmp", 12},
                        {"007.bmp", 7},
                        {"logo.bmp", std::nullopt},
                        {".bmp", std::nullopt},
                        {"1a.bmp", std::nullopt},
                        {"-1.bmp", std::nullopt},
                        {"2147483647.bmp", 2147483647},
                        {"2147483648.bmp", std::nullopt},
                        {"99999999999.bmp", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(storedPictureNumber(c.name), c.number) << c.name;
  // Compared as text, "10.bmp" would come before "2.bmp". Names without a number sort ahead of the
  // numbered ones.
  EXPECT_TRUE(sortPictureFile(Path(std::string("2.bmp")), Path(std::string("10.bmp"))));
  EXPECT_FALSE(sortPictureFile(Path(std::string("10.bmp")), Path(std::string("2.bmp"))));
  EXPECT_TRUE(sortPictureFile(Path(std::string("logo.bmp")), Path(std::string("2.bmp"))));
  EXPECT_FALSE(sortPictureFile(Path(std::string("2.bmp")), Path(std::string("logo.bmp"))));
}

TEST_F(PictureStoreTest, NumbersFollowTheHighestStoredOne) {
  const auto source = pictureFile("src.bmp", 40, 3);
  EXPECT_EQ(upload(source), 1);
  EXPECT_TRUE(std::filesystem::exists(store / "1.bmp"));
  for (const char* name : {"2.bmp", "10.bmp", "logo.bmp"}) place(name);
  listed({"1.bmp", "2.bmp", "10.bmp", "logo.bmp"});
  // The highest listed number is 10, so the upload gets 11; the gap from 3 to 9 is not filled.
  EXPECT_EQ(upload(source), 11);
  // 10.bmp and 11.bmp are still in the folder, but only the listed 007.bmp counts: 7 + 1 = 8.
  listed({"007.bmp"});
  place("007.bmp");
  EXPECT_EQ(upload(source), 8);
  EXPECT_TRUE(std::filesystem::exists(store / "8.bmp"));
  // 007.bmp counts as 7 when a new number is chosen, yet printing picture 7 does not find it under
  // that name.
  EXPECT_EQ(printByNumber(7), LIBPLIX_ERROR_INVALID_PICTURE_NUMBER);
}

// Two uploads that list the store at the same time both see the same
// highest number; the second must not replace the first's file.
TEST_F(PictureStoreTest, AnUploadNeverReplacesAPictureStoredMeanwhile) {
  place("1.bmp", 24);
  // With an empty list the first candidate is 1, which the folder already holds, so the upload has
  // to move on to 2. The widths 24 and 40 show which picture ended up in which file.
  listed({});
  EXPECT_EQ(upload(pictureFile("src.bmp", 40, 3)), 2);
  std::unique_ptr<Utils::Graphic::Image> first(Utils::Graphic::Image::create((store / "1.bmp").wstring()));
  EXPECT_EQ(first->width(), 24u);
  std::unique_ptr<Utils::Graphic::Image> second(Utils::Graphic::Image::create((store / "2.bmp").wstring()));
  EXPECT_EQ(second->width(), 40u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(store)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);  // no draft left behind
}

TEST_F(PictureStoreTest, UploadWidthCheckAndScale) {
  const auto wide = pictureFile("wide.bmp", 600, 2);
  Lists tooWide;
  tooWide.file(wide);
  // At full scale 600 dots are refused, and no file may remain. At 50 percent the same picture is
  // 300 wide and accepted, so the check applies to the scaled width.
  EXPECT_EQ(errorOf([&] { device->uploadPictureMemory(tooWide.in, tooWide.out, tooWide.user); }), 156);
  EXPECT_FALSE(std::filesystem::exists(store / "1.bmp"));
  EXPECT_EQ(upload(wide, 50), 1);
  std::unique_ptr<Utils::Graphic::Image> stored(Utils::Graphic::Image::create((store / "1.bmp").wstring()));
  EXPECT_EQ(stored->width(), 300u);

  Lists buffer;
  buffer.integer(LIBPLIX_PARAM_WIDTH, 8).array(LIBPLIX_PARAM_PIXEL_BUFFER, Utils::CmdBuf(std::vector<uint8_t>(16, 1)));
  // The list must name the picture just stored, or the pixel buffer would not be numbered after
  // it.
  listed({"1.bmp"});
  device->uploadPixelBufferMemory(buffer.in, buffer.out, buffer.user);
  EXPECT_EQ(buffer.output(LIBPLIX_PARAM_PICTURE_NUMBER)->asInteger(), 2u);
}

TEST_F(PictureStoreTest, PrintByNumberNowOrDeferred) {
  place("3.bmp", 16);
  ASSERT_EQ(printByNumber(3), 0);
  ASSERT_EQ(commands("PB").size(), 1u);
  EXPECT_EQ(commands("PB")[0].text(3), "16");
  // Empties the command log, so that the check below sees the deferred call alone.
  layer.clearCommands();
  ASSERT_EQ(printByNumber(3, LIBPLIX_DEFER_POST), 0);
  EXPECT_TRUE(commands("PB").empty());
  EXPECT_EQ(device->itemQueues().postItems.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(store / "3.bmp"));
  EXPECT_EQ(printByNumber(4), LIBPLIX_ERROR_INVALID_PICTURE_NUMBER);
  Lists none;
  // A missing number is error 8, distinct from a number that has no picture.
  EXPECT_EQ(errorOf([&] { device->printPictureByNumber(none.in, none.out, none.user); }), 8);
}

TEST_F(PictureStoreTest, ClearingRemovesOnlyNumberedFiles) {
  for (const char* name : {"1.bmp", "10.bmp", "logo.bmp"}) place(name);
  listed({"1.bmp", "10.bmp", "logo.bmp"});
  Lists lists;
  device->clearPictures(lists.in, lists.out, lists.user);
  EXPECT_FALSE(std::filesystem::exists(store / "1.bmp"));
  EXPECT_FALSE(std::filesystem::exists(store / "10.bmp"));
  EXPECT_TRUE(std::filesystem::exists(store / "logo.bmp"));
}

// Unlike clearing, which spares logo.bmp, the reset takes unnumbered BMP files too; files of
// another type stay.
TEST_F(PictureStoreTest, ResetOfSettingsRemovesEveryPictureOfTheFolder) {
  for (const char* name : {"1.bmp", "10.bmp", "logo.bmp"}) place(name);
  std::ofstream(store / "notes.txt") << "kept";
  listed({"1.bmp", "10.bmp", "logo.bmp"});
  Lists lists;
  device->resetSettings(lists.in, lists.out, lists.user);
  for (const char* name : {"1.bmp", "10.bmp", "logo.bmp"}) EXPECT_FALSE(std::filesystem::exists(store / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(store / "notes.txt"));
}

// A serial that cannot name a folder must not turn the pictures root into
// this register's store.
TEST_F(PictureStoreTest, UnusableSerialLeavesTheStoreAlone) {
  platform.fake->pictures.clear();
  const auto source = pictureFile("src.bmp", 40, 3);
  Lists lists;
  lists.file(source);
  EXPECT_EQ(errorOf([&] { device->uploadPictureMemory(lists.in, lists.out, lists.user); }), 155);
  EXPECT_EQ(printByNumber(1), LIBPLIX_ERROR_INVALID_PICTURE_NUMBER);
  Lists clear;
  // Clearing without a usable folder is no error, and the register still gets its own "C2"
  // command.
  EXPECT_EQ(errorOf([&] { device->clearPictures(clear.in, clear.out, clear.user); }), 0);
  EXPECT_FALSE(commands("C2").empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
