/*
 * Flashes packages and bare images into a model register and checks what reached it. A test starts
 * the model, may change its loading state, builds an archive in memory and writes it to the rig's
 * folder, then calls flash, which turns the driver's exception into a code and a text. The loading
 * state shows which bytes were written and the captured log shows the messages. The model must be
 * started before flash, which uses the device directly.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/params/property.h"
#include "driver/protocol5/startup/firmware_test_rig.h"
#include "driver/utils/zip_test_writer.h"

namespace Plix10::FiscalPrinter::Quen::FirmwareTest {
namespace {

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // entries list only what they set

using Utils::ZipTest::Entry;

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two images for project 5 behind an entry for project 16 that does not fit
// device 58, with a comment and "./" in the paths.
const char* const kManifest = R"({
  // the registers of project 16 are told apart by their number
  "models": [
    {"projectID": 16, "number": 58, "files": [{"path": "other.bin"}]},
    {"projectID": 5, "files": [{"path": "./fw/main.bin"}, {"path": "fw/./second.bin"}]}
  ]
})";

class FirmwarePackageTest : public Rig {
 protected:
  ~FirmwarePackageTest() override { in.reset(); }
  void SetUp() override {
    Rig::SetUp();
    // An output stream does not create folders, so the folder must exist before write is used.
    std::filesystem::create_directories(home);
  }
  std::wstring write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path is handed to the driver.
    std::ofstream(home / name, std::ios::binary) << bytes;
    return (home / name).wstring();
  }
  // Puts the manifest in front of the images under the name the driver looks for. The images are
  // taken by value, so the caller's list stays as it was.
  std::wstring package(const std::string& manifest, std::vector<Entry> images = {}) {
    images.insert(images.begin(), Entry{"files.json", manifest});
    return write("fw.zip", Utils::ZipTest::buildZip(images));
  }
  // Returns 0 on success, else the error's code, with its text left in failure. A success does not
  // clear failure, so the text is meaningful only after a non-zero result.
  int flash(const std::wstring& path, std::optional<int> timeoutSeconds = std::nullopt) {
    // Parameters of an earlier call would otherwise remain, and its timeout would also apply to a
    // call that gives none.
    in.reset();
    in.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_FILENAME, path));
    if (timeoutSeconds) in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_TIMEOUT, *timeoutSeconds));
    try {
      device->flashFirmware(in, out, user);
    } catch (const Utils::Exception& error) {
      failure = error.description();
      return error.code();
    }
    return 0;
  }

  Utils::Properties in, out, user;
  // Text of the last error that flash caught.
  std::wstring failure;
  LogTest::LogCapture log;
};

TEST_F(FirmwarePackageTest, LoadsTheImagesOfTheFittingEntryAndWaitsAfterEach) {
  startModel();
  const std::vector<uint8_t> main = patterned(700), second = patterned(300);
  ASSERT_EQ(flash(package(kManifest, {{"fw/main.bin", text(main)}, {"fw/second.bin", text(second)}})), 0) << failure;
  const P5Sim::BootLoader boot = loading().boot;
  EXPECT_EQ(boot.starts, 2);
  // Blocks of 256 bytes: 700 is written as 256 + 256 + 188 and 300 as 256 + 44. The checks below
  // look at the shorter last block of each image, at indexes 2 and 4.
  ASSERT_EQ(boot.writes.size(), 3u + 2u);
  EXPECT_EQ(boot.writes[2].second.size(), 700u - 512u);
  EXPECT_EQ(boot.writes[4].second.size(), 300u - 256u);
  EXPECT_TRUE(log.contains(L"Начинам прошивку fw/main.bin"));
  EXPECT_TRUE(log.contains(L"Начинам прошивку fw/second.bin"));
  // One wait for each image, the last one included.
  EXPECT_EQ(log.count(L"Восстанавливаем связь после перепрошивки..."), 2);
  EXPECT_EQ(std::count(recordedPauses().begin(), recordedPauses().end(), 5000 / kScale), 2);
  EXPECT_TRUE(device->transport()->isReinitNeeded());
}

TEST_F(FirmwarePackageTest, Project16IsToldApartByTheDeviceNumber) {
  startModel();
  // With the project set to 16, both entries below match by project, so the number alone decides.
  withLoading([](P5Sim::FirmwareLoading& l) { l.boot.projectId = 16; });
  const char* manifest = R"({"models": [{"projectID": 16, "number": 57, "files": [{"path": "a.bin"}]},
                                        {"projectID": 16, "number": 58, "files": [{"path": "b.bin"}]}]})";
  ASSERT_EQ(flash(package(manifest, {{"a.bin", text(patterned(100))}, {"b.bin", text(patterned(200))}})), 0);
  // The model's device number is 57, so the first entry's 100 bytes arrive and not the 200 of the
  // second.
  EXPECT_EQ(loading().bootImage(), patterned(100));
}

TEST_F(FirmwarePackageTest, WithoutBootLoaderTheRegisterIsIdentifiedByItsVersionAnswer) {
  startModel();
  withLoading([](P5Sim::FirmwareLoading& l) { l.boot.present = false; });
  // "22": device number 69 in field 0, project 1300 in field 1.
  const char* manifest = R"({"models": [{"projectID": 1300, "files": [{"path": "main.bin"}]}]})";
  ASSERT_EQ(flash(package(manifest, {{"main.bin", text(patterned(300))}})), 0) << failure;
  // Without a boot loader the blocks go over the system channel, so the image is found in
  // mainImage and not among the boot writes.
  EXPECT_EQ(loading().mainImage, patterned(300));
}

// The cases fail at different steps: finding, unpacking and parsing the manifest, choosing the
// entry, then finding and unpacking the image. The caller gets the same code for all of them, so
// the log line or the error text has to tell them apart.
TEST_F(FirmwarePackageTest, ABrokenPackageFailsBeforeAnythingIsWritten) {
  startModel();
  struct Case {
    const char* what;
    std::string archive;
    const wchar_t* logLine;  // nothing: the error's own text
    const wchar_t* errorText;
  };
  const std::string image = text(patterned(100));
  // The entry has no number, so project 5 alone makes it fit the model.
  const std::string fits = R"({"models": [{"projectID": 5, "files": [{"path": "fw.bin"}]}]})";
  using Utils::ZipTest::buildZip;
  const wchar_t* const kNotRead = L"не удалось прочитать файл files.json, неверный формат";
  const Case cases[] = {
      {"no manifest", buildZip({{"fw.bin", image}}), L"не найден файл files.json", L""},
      {"manifest that does not unpack", buildZip({{"files.json", fits, 8, 0, 0x1234}, {"fw.bin", image}}),
       L"не удалось распаковать файл files.json", L""},
      {"manifest that is not JSON", buildZip({{"files.json", "{models"}}), kNotRead, L""},
      {"models of the wrong type", buildZip({{"files.json", R"({"models": {"projectID": 5}})"}}), kNotRead, L""},
      {"projectID as text", buildZip({{"files.json", R"({"models": [{"projectID": "5"}]})"}}), kNotRead, L""},
      {"files of the wrong type", buildZip({{"files.json", R"({"models": [{"projectID": 5, "files": {}}]})"}}),
       kNotRead, L""},
      {"path as a number", buildZip({{"files.json", R"({"models": [{"projectID": 5, "files": [{"path": 1}]}]})"}}),
       kNotRead, L""},
      {"no models", buildZip({{"files.json", "{}"}}), nullptr,
       L"Некорректный состав архива: не удалось найти прошивки для данной модели ККТ"},
      {"no fitting model", buildZip({{"files.json", R"({"models": [{"projectID": 6}]})"}}), nullptr,
       L"Некорректный состав архива: не удалось найти прошивки для данной модели ККТ"},
      {"image missing", buildZip({{"files.json", fits}}), L"не удалось найти в архиве файл fw.bin", L""},
      {"image that does not unpack", buildZip({{"files.json", fits}, {"fw.bin", image, 8, 0, 0x99}}),
       L"не удалось распаковать файл fw.bin", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flash(write("case.zip", c.archive)), LIBPLIX_ERROR_FILE_NOT_FOUND) << c.what;
    if (c.logLine) {
      EXPECT_TRUE(log.contains(std::wstring(L"Некорректный состав архива: ") + c.logLine)) << c.what;
    }
    EXPECT_EQ(failure, c.errorText) << c.what;
    // One model serves all the cases, so a write made by an earlier one would still show here.
    EXPECT_TRUE(loading().boot.writes.empty()) << c.what;
  }
  // This file exists but does not open as an archive; the path below is already refused by the
  // check for a regular file.
  EXPECT_EQ(flash(write("garbage.zip", "not an archive at all")), LIBPLIX_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(flash(L"/nonexistent/folder/fw.zip"), LIBPLIX_ERROR_FILE_NOT_FOUND);
}

// A timeout of 0 gives an empty window. The first image has been loaded by then, so the failure
// concerns the wait and not the load.
TEST_F(FirmwarePackageTest, TimeoutZeroEndsTheFirstWaitWithoutAnAttempt) {
  startModel();
  const std::wstring path = package(kManifest, {{"fw/main.bin", text(patterned(100))}, {"fw/second.bin", "x"}});
  EXPECT_EQ(flash(path, 0), LIBPLIX_ERROR_NO_CONNECTION);
  EXPECT_EQ(failure, L"Не удалось восстановить связь с ККТ после перепрошивки");
  EXPECT_EQ(loading().boot.starts, 1);  // the second image waits for the first
  // No failed attempt is logged, because none was made.
  EXPECT_EQ(log.count(L"Неудача при восстановлении связи"), 0);
}

TEST_F(FirmwarePackageTest, OnlyALowerCaseZipIsAPackage) {
  startModel();
  const std::string archive = Utils::ZipTest::buildZip({{"files.json", kManifest}});
  // Upper case: the archive's bytes themselves go to the boot loader.
  ASSERT_EQ(flash(write("FW.ZIP", archive)), 0);
  // The manifest inside is never read: the model holds the archive byte for byte.
  EXPECT_EQ(text(loading().bootImage()), archive);
  // A bare image by name, and a missing one.
  ASSERT_EQ(flash(write("fw.bin", text(patterned(50)))), 0);
  EXPECT_EQ(flash(L"/nonexistent/fw.bin"), LIBPLIX_ERROR_FILE_NOT_FOUND);
  in.reset();
  // With no parameters left, the missing file name is reported before any file is touched.
  EXPECT_EQ(QueryTest::errorOf([&] { device->flashFirmware(in, out, user); }), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::FirmwareTest
