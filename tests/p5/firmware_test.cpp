// Firmware through the C interface against the simulated register with its
// boot loader: a bare image by file name, byte for byte; the case-sensitive
// package test; a missing file; the JSON task; and a restart on request.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/firmware_loading.h"

namespace {

class FirmwareThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    P5Sim::attachBootLoader(reg, model);
    folder = std::filesystem::temp_directory_path() / ("p5-firmware-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    configure(69);
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  void TearDown() override {
    ModelRegisterTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  std::wstring write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return (folder / name).wstring();
  }
  static std::vector<uint8_t> image(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
  }
  std::filesystem::path folder;
};

TEST_F(FirmwareThroughCInterface, ABareImageGoesThroughTheBootLoader) {
  const std::vector<uint8_t> firmware = image(1000);
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, write("fw.bin", firmware).c_str());
  ASSERT_EQ(libplix_flash_firmware(handle), 0) << errorText();
  const P5Sim::FirmwareLoading loading = model.state().firmwareLoading;
  EXPECT_EQ(loading.bootImage(), firmware);
  EXPECT_EQ(loading.boot.writes.size(), 4u);
  EXPECT_EQ(loading.boot.starts, 1);

  // Upper case is no package: the file's bytes are the image.
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, write("FW.ZIP", image(300)).c_str());
  ASSERT_EQ(libplix_flash_firmware(handle), 0) << errorText();
  EXPECT_EQ(model.state().firmwareLoading.boot.starts, 2);

  // Paths that name no image, a folder as a bare image or as a package among
  // them, and pipes that no writer ever opens.
  std::filesystem::create_directories(folder / "images");
  std::filesystem::create_directories(folder / "package.zip");
  for (const char* pipe : {"stream.bin", "stream.zip"}) ASSERT_EQ(::mkfifo((folder / pipe).c_str(), 0600), 0);
  for (const char* name : {"missing.bin", "images", "package.zip", "stream.bin", "stream.zip"}) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, (folder / name).wstring().c_str());
    EXPECT_EQ(libplix_flash_firmware(handle), -1) << name;
    EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_FILE_NOT_FOUND) << name;
    EXPECT_EQ(errorText(), L"Файл не найден или неверный формат") << name;
  }
  EXPECT_EQ(model.state().firmwareLoading.boot.starts, 2);
}

TEST_F(FirmwareThroughCInterface, AnImageTooLongForTheAreaIsRefusedUnwritten) {
  model.with([](P5Sim::RegisterState& s) { s.firmwareLoading.boot.length = 1000; });
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, write("fw.bin", image(2000)).c_str());
  EXPECT_EQ(libplix_flash_firmware(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(model.state().firmwareLoading.boot.writes.empty());
  // The register still answers.
  EXPECT_EQ(libplix_beep(handle), 0) << errorText();
}

TEST_F(FirmwareThroughCInterface, TheJsonTaskLoadsAnImage) {
  const std::vector<uint8_t> firmware = image(600);
  const std::string path = std::filesystem::path(write("task.bin", firmware)).string();
  const std::wstring task =
      L"{\"type\":\"flashFirmware\",\"firmwareFile\":\"" + std::wstring(path.begin(), path.end()) + L"\"}";
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
  ASSERT_EQ(libplix_process_json(handle), 0) << errorText();
  EXPECT_EQ(model.state().firmwareLoading.bootImage(), firmware);
}

TEST_F(FirmwareThroughCInterface, ARestartOnRequestMarksTheLinkAndTheRegisterAnswersAfterIt) {
  model.with([](P5Sim::RegisterState& s) { s.firmwareLoading.restartDelayMs = 100; });
  libplix_set_param_bool(handle, LIBPLIX_PARAM_PRINT_REPORT, false);
  ASSERT_EQ(libplix_device_reboot(handle), 0) << errorText();
  ASSERT_EQ(model.state().firmwareLoading.restarts.size(), 1u);
  EXPECT_EQ(model.state().firmwareLoading.restarts[0], std::vector<P5Sim::Bytes>{P5Sim::bytesOf("1")});
  // The next command starts the link again.
  EXPECT_EQ(libplix_beep(handle), 0) << errorText();
}

}  // namespace
