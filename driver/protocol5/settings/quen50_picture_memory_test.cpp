/*
 * Drives the picture calls that work on the register's own memory against a simulated register,
 * then checks which commands went out and what came back. The fixture's helpers work from two
 * sides: some set the simulator's state through model.with before a call, others read the recorded
 * commands after it. C1 carries uploads, C3 probes and reads, C2 deletions. The record builds up
 * within a test, so a test that counts commands call by call clears it in between. Errors are
 * compared as codes through errorOf, or in a try block where the message matters too.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "driver/protocol5/settings/picture_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class PictureMemoryTest : public PictureRig {
 protected:
  // Sets how long the simulated picture array is. With 5, slots 0 to 4 exist and slot 5 is the
  // first one past the end.
  void slots(int count) {
    model.with([&](P5Sim::RegisterState& s) { s.pictures.slots = count; });
  }
  // Joins the first two fields of each C3, so a probe of slot 3 reads "1;3". Reads of picture data
  // use C3 as well, so the list means probes alone only where no data is fetched.
  std::vector<std::string> slotsProbed() const {
    std::vector<std::string> probes;
    for (const auto& command : commands("C3")) probes.push_back(command.text(0) + ";" + command.text(1));
    return probes;
  }
  std::vector<std::string> deletedSlots() const {
    std::vector<std::string> slots;
    for (const auto& command : commands("C2")) slots.push_back(command.text(0));
    return slots;
  }
  P5Sim::StoredPicture stored(int slot) {
    P5Sim::StoredPicture picture;
    model.with([&](P5Sim::RegisterState& s) { picture = s.pictures.pictures[slot]; });
    return picture;
  }
  // Makes the simulator answer with the given header fields: margin, width, height. Slot 0 also
  // gets a 16 × 2 entry without data. The header stays in force until forgedHeader is reset.
  void forgeHeader(std::vector<std::string> header) {
    model.with([&](P5Sim::RegisterState& s) {
      s.pictures.forgedHeader = header;
      s.pictures.pictures[0] = {0, 16, 2, {}};
    });
  }
};

// The count is found by asking for slot after slot until one is refused: five slots cost six
// probes, the last for slot 5. The probe list is compared before the second count, as nothing
// clears the record in between. An array of 32 ends in an exception instead of a number.
TEST_F(PictureMemoryTest, ClichePicturesCountProbesUntilTheArrayEnds) {
  slots(5);
  EXPECT_EQ(device->doClichePicturesCount(), 5);
  EXPECT_EQ(slotsProbed(), (std::vector<std::string>{"1;0", "1;1", "1;2", "1;3", "1;4", "1;5"}));
  slots(32);
  try {
    device->doClichePicturesCount();
    ADD_FAILURE() << "32 slots counted";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), LIBPLIX_ERROR_NO_MEMORY);
    EXPECT_EQ(error.description(), L"Не удалось определить размер массива картинок клише");
  }
}

TEST_F(PictureMemoryTest, UploadOverwritesSlotZeroInWholeRowChunks) {
  // No overwrite flag is given, and the picture then goes to slot 0 without any probe.
  Lists lists;
  lists.file(pictureFile("logo.bmp", 384, 100, {{0, 0}, {383, 99}})).integer(LIBPLIX_PARAM_LEFT_MARGIN, 12);
  device->uploadPicture(lists.in, lists.out, lists.user);
  const auto loads = commands("C1");
  // A row of 384 dots packs into 48 bytes and a chunk holds up to 768, so 16 rows go per command:
  // six full chunks and one of 4 rows make 7.
  ASSERT_EQ(loads.size(), 7u);
  for (size_t i = 0; i < loads.size(); ++i) {
    // Only the first chunk carries the begin flag; the others continue the same picture. Width and
    // height are those of the whole picture in every chunk, not of the rows it holds.
    EXPECT_EQ(loads[i].text(0), i == 0 ? "1" : "0");
    EXPECT_EQ(loads[i].text(1), "12");
    EXPECT_EQ(loads[i].text(2), "384");
    EXPECT_EQ(loads[i].text(3), "100");
    // Slot 0 is addressed by leaving the number out, hence five fields. Any higher slot adds a
    // sixth.
    EXPECT_EQ(loads[i].fields.size(), 5u);
  }
  ASSERT_NE(lists.output(LIBPLIX_PARAM_PICTURE_NUMBER), nullptr);
  EXPECT_EQ(lists.output(LIBPLIX_PARAM_PICTURE_NUMBER)->asInteger(), 0u);
  EXPECT_TRUE(slotsProbed().empty());

  // The picture reads back as it went in, the margin only in the buffer.
  Lists back;
  device->downloadPixelBuffer(back.in, back.out, back.user);
  ASSERT_NE(back.output(LIBPLIX_PARAM_PIXEL_BUFFER), nullptr);
  const Utils::CmdBuf pixels = back.output(LIBPLIX_PARAM_PIXEL_BUFFER)->asArray();
  ASSERT_EQ(pixels.size(), 384u * 100);
  EXPECT_EQ(pixels[0], 0x00);  // left of the margin
  // The margin blanks the first 12 columns in place and does not shift the row: the dot at (383,
  // 99) is still the last byte, while the one at (0, 0) is gone from the buffer.
  EXPECT_EQ(pixels[384 * 100 - 1], 0xFF);
  EXPECT_EQ(back.output(LIBPLIX_PARAM_WIDTH)->asInteger(), 384u);
  EXPECT_EQ(back.output(LIBPLIX_PARAM_HEIGHT)->asInteger(), 100u);

  const auto file = home / "back.png";
  Lists picture;
  picture.file(file);
  device->downloadPicture(picture.in, picture.out, picture.user);
  std::unique_ptr<Utils::Graphic::Image> read(Utils::Graphic::Image::create(file.wstring()));
  // The file keeps the dot that the margin hid in the buffer, since downloadPicture leaves the
  // margin out.
  EXPECT_EQ(read->pixel(0, 0), Utils::Graphic::Pixel::black);
  EXPECT_EQ(read->pixel(1, 0), Utils::Graphic::Pixel::white);
}

TEST_F(PictureMemoryTest, UploadWithoutOverwriteTakesTheSlotPastTheArray) {
  slots(5);
  Lists lists;
  Utils::CmdBuf buffer;
  // Sixteen dots at width 8 are two rows of eight black dots, packed as 0xFF each.
  buffer.resize(16, 1);
  lists.integer(LIBPLIX_PARAM_WIDTH, 8).array(LIBPLIX_PARAM_PIXEL_BUFFER, buffer).flag(LIBPLIX_PARAM_OVERWRITE, false);
  device->uploadPixelBufferCliche(lists.in, lists.out, lists.user);
  // Without overwriting, the free slot is found by counting the array: probes 0 to 5, and slot 5
  // becomes the target. It is sent as the sixth field and also returned to the caller.
  EXPECT_EQ(slotsProbed().size(), 6u);
  const auto loads = commands("C1");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].text(5), "5");
  EXPECT_EQ(loads[0].field(4), (P5Sim::Bytes{0xFF, 0xFF}));
  EXPECT_EQ(lists.output(LIBPLIX_PARAM_PICTURE_NUMBER)->asInteger(), 5u);
}

TEST_F(PictureMemoryTest, UploadLimitsAndRefusals) {
  struct Case {
    unsigned width;
    unsigned height;
    bool refuse;
    int error;
    size_t loads;
  };
  // The size check works on packed bytes. 600 × 500 is 75 × 500 = 37500 bytes and is refused
  // before any load, while 512 × 512 is 64 × 512 = 32768 and passes, at 12 rows a chunk in 43
  // loads. A 7000-dot row takes 875 bytes, more than a chunk's 768, so each row travels alone. In
  // the last case the register itself refuses the first load, and the upload stops there.
  const Case cases[] = {
      {600, 500, false, LIBPLIX_ERROR_NO_MEMORY, 0},
      {512, 512, false, 0, 43},
      {7000, 30, false, 0, 30},
      {64, 8, true, LIBPLIX_ERROR_PICTURE_TOO_BIG, 1},
  };
  for (const Case& c : cases) {
    // Without this the loads of earlier cases would be counted again.
    layer.clearCommands();
    model.with([&](P5Sim::RegisterState& s) { s.pictures.refuseLoads = c.refuse; });
    Lists lists;
    lists.file(pictureFile("p.bmp", c.width, c.height));
    EXPECT_EQ(errorOf([&] { device->uploadPictureCliche(lists.in, lists.out, lists.user); }), c.error)
        << c.width << "x" << c.height;
    EXPECT_EQ(commands("C1").size(), c.loads) << c.width << "x" << c.height;
  }
  Lists none;
  EXPECT_EQ(errorOf([&] { device->uploadPicture(none.in, none.out, none.user); }), 8);
  Lists zero;
  zero.integer(LIBPLIX_PARAM_WIDTH, 0).array(LIBPLIX_PARAM_PIXEL_BUFFER, Utils::CmdBuf(std::vector<uint8_t>(8, 1)));
  EXPECT_EQ(errorOf([&] { device->uploadPixelBuffer(zero.in, zero.out, zero.user); }), 13);
}

// A scaled upload sends the picture at its scaled size, each side cut
// toward zero; a side cut to nothing leaves no row to send.
TEST_F(PictureMemoryTest, ScaledUploadsSendTheTruncatedSize) {
  struct Case {
    double scale;
    const char* width;
    const char* height;
    size_t loads;
  };
  // 33.3 % of 384 × 100 is 127.872 × 33.3, sent as 127 × 33. At 0.9 % the width is still 3 but the
  // height is 0, so no command goes out. The empty strings are never compared, because those cases
  // have no loads to loop over.
  const Case cases[] = {
      {50, "192", "50", 2},
      {33.3, "127", "33", 1},
      {100.0000001, "384", "100", 7},
      {1, "3", "1", 1},
      // 0 × 0, 1 × 0 and 3 × 0: nothing to send.
      {0.1, "", "", 0},
      {0.5, "", "", 0},
      {0.9, "", "", 0},
  };
  for (const Case& c : cases) {
    layer.clearCommands();
    Lists lists;
    lists.file(pictureFile("scaled.bmp", 384, 100, {{0, 0}, {383, 99}})).real(LIBPLIX_PARAM_SCALE_PERCENT, c.scale);
    EXPECT_EQ(errorOf([&] { device->uploadPicture(lists.in, lists.out, lists.user); }), 0) << c.scale;
    const auto loads = commands("C1");
    ASSERT_EQ(loads.size(), c.loads) << c.scale;
    for (const auto& load : loads) {
      EXPECT_EQ(load.text(2), c.width) << c.scale;
      EXPECT_EQ(load.text(3), c.height) << c.scale;
    }
    // The number is reported even when nothing was sent: an empty result counts as success, not as
    // a refusal.
    ASSERT_NE(lists.output(LIBPLIX_PARAM_PICTURE_NUMBER), nullptr) << c.scale;
    EXPECT_EQ(lists.output(LIBPLIX_PARAM_PICTURE_NUMBER)->asInteger(), 0u) << c.scale;
  }
  // A pixel buffer of 8 × 2 at a scale that keeps one column and no row.
  layer.clearCommands();
  Lists buffer;
  buffer.integer(LIBPLIX_PARAM_WIDTH, 8)
      .array(LIBPLIX_PARAM_PIXEL_BUFFER, Utils::CmdBuf(std::vector<uint8_t>(16, 1)))
      .real(LIBPLIX_PARAM_SCALE_PERCENT, 20);
  // 20 % of 8 × 2 is 1.6 × 0.4, cut to 1 × 0.
  EXPECT_EQ(errorOf([&] { device->uploadPixelBuffer(buffer.in, buffer.out, buffer.user); }), 0);
  EXPECT_TRUE(commands("C1").empty());
}

TEST_F(PictureMemoryTest, EmptySlotIsNotFoundAndWritesNoFile) {
  const auto file = home / "none.bmp";
  Lists lists;
  lists.file(file).integer(LIBPLIX_PARAM_PICTURE_NUMBER, 3);
  EXPECT_EQ(errorOf([&] { device->downloadPicture(lists.in, lists.out, lists.user); }), 51);
  EXPECT_FALSE(std::filesystem::exists(file));
  // One probe settles it: the driver neither tries other slots nor goes on to read data.
  EXPECT_EQ(slotsProbed(), (std::vector<std::string>{"1;3"}));
}

// A faulty register must neither keep the driver reading for ever nor make
// it allocate what its header claims.
TEST_F(PictureMemoryTest, HostileHeadersAndEndlessDataAreRefused) {
  // The list covers zero and negative sides, a negative margin, text in place of a number, a size
  // of 100000 × 100000 dots, and a header that is one field short.
  const std::vector<std::vector<std::string>> headers = {
      {"0", "0", "2"},   {"0", "16", "0"}, {"0", "-16", "2"},         {"0", "16", "-2"},
      {"-1", "16", "2"}, {"0", "x", "2"},  {"0", "100000", "100000"}, {"0", "16"},
  };
  for (const auto& header : headers) {
    layer.clearCommands();
    forgeHeader(header);
    const auto file = home / "hostile.bmp";
    Lists lists;
    lists.file(file);
    EXPECT_EQ(errorOf([&] { device->downloadPicture(lists.in, lists.out, lists.user); }), 5) << header[1];
    EXPECT_FALSE(std::filesystem::exists(file));
    // The header alone decides: after the first reply no data is asked for.
    EXPECT_EQ(commands("C3").size(), 1u);
  }
  model.with([](P5Sim::RegisterState& s) {
    // The last forged header must go first, or it would be refused before the endless data is
    // reached.
    s.pictures.forgedHeader.reset();
    s.pictures.pictures[0] = {0, 16, 2, {}};
    s.pictures.endlessChunks = true;
    s.pictures.readChunk = 1;
  });
  Lists buffer;
  try {
    device->downloadPixelBuffer(buffer.in, buffer.out, buffer.user);
    ADD_FAILURE() << "endless data accepted";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), 5);
    EXPECT_EQ(error.description(), L"Некорректные данные от устройства");
  }
  EXPECT_TRUE(buffer.out.empty());
  // A 16 × 2 picture is 4 bytes, and at one byte per reply that takes four reads. The bound leaves
  // three more commands around them, so a driver that reads on until the data ends fails here.
  EXPECT_LE(commands("C3").size(), 2u + 4u + 1u);
}

TEST_F(PictureMemoryTest, NarrowRowsReadBackWithTheMarginLeftBlank) {
  // Margin 3, width 10, two rows of two bytes. 0xFF 0xC0 holds ten set bits; the remaining six are
  // padding and must not show up as dots. The margin turns the first three dots of each row blank,
  // and the row stays 10 wide.
  model.with([](P5Sim::RegisterState& s) { s.pictures.pictures[2] = {3, 10, 2, {0xFF, 0xFF, 0xFF, 0xC0}}; });
  Lists lists;
  lists.integer(LIBPLIX_PARAM_PICTURE_NUMBER, 2);
  device->downloadPixelBuffer(lists.in, lists.out, lists.user);
  const Utils::CmdBuf pixels = lists.output(LIBPLIX_PARAM_PIXEL_BUFFER)->asArray();
  const std::vector<uint8_t> expected = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(pixels.buffer(), expected);
}

TEST_F(PictureMemoryTest, ClearingOneSlotOrAll) {
  slots(4);
  Lists one;
  // A given number is deleted as it stands, without probing, even though the array here has only 4
  // slots.
  one.integer(LIBPLIX_PARAM_PICTURE_NUMBER, 7);
  device->clearPictures(one.in, one.out, one.user);
  EXPECT_EQ(deletedSlots(), (std::vector<std::string>{"7"}));
  EXPECT_TRUE(slotsProbed().empty());

  layer.clearCommands();
  Lists all;
  device->clearPictures(all.in, all.out, all.user);
  // Clearing everything probes from slot 1, not from 0 as the plain count does. The refusal of
  // slot 4 ends the search, and the deletions then run from slot 3 down to 0.
  EXPECT_EQ(slotsProbed(), (std::vector<std::string>{"1;1", "1;2", "1;3", "1;4"}));
  EXPECT_EQ(deletedSlots(), (std::vector<std::string>{"3", "2", "1", "0"}));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
