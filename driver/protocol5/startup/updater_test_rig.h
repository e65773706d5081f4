// The online updater against a fake update server: a scratch global
// settings file that names the server, a test key and vector, a scratch
// cache folder, and the device over the simulated register.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/frame/global_settings.h"
#include "driver/protocol5/startup/fake_update_server.h"
#include "driver/protocol5/startup/firmware_image_codec.h"
#include "driver/protocol5/startup/firmware_test_rig.h"
#include "driver/protocol5/startup/updater_protocol.h"
#include "driver/protocol5/startup/updater_worker.h"
#include "driver/utils/base64.h"

namespace Plix10::FiscalPrinter::Quen::UpdaterTest {

// The same 32 bytes that testKey counts up, as text for the settings file: the pair "0a" is byte
// 10.
inline constexpr const char* kTestKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
inline constexpr const char* kTestIvHex = "f0e0d0c0b0a090807060504030201000";

// Must agree with the two texts above, because the rig encodes images with this key while the code
// under test decodes them with the one from the settings. The vector falls by 0x10 a step, from
// 0xF0 through 0xE0 to 0x00 at index 15.
inline UpdaterKey testKey() {
  UpdaterKey key;
  for (size_t i = 0; i < key.key.size(); ++i) key.key[i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < key.iv.size(); ++i) key.iv[i] = static_cast<uint8_t>(0xF0 - 0x10 * i);
  return key;
}

// A missing file gives the empty text too, so existence needs its own check.
inline std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class UpdaterRig : public FirmwareTest::Rig {
 protected:
  void SetUp() override {
    FirmwareTest::Rig::SetUp();
    std::filesystem::create_directories(home / "updater");
    platform.fake->folders[Utils::HostFolder::UpdaterCache] = (home / "updater").string();
    // Only named here, not written: the updater stays without a server until configureServer.
    settingsFile = (home / "global_settings.json").string();
    GlobalSettings::setFilePathForTesting(settingsFile);
    setUpdaterPortForTesting(server.port());
  }
  void TearDown() override {
    // The process-wide path and port are put back after the base is down, so that they do not
    // reach the next test.
    FirmwareTest::Rig::TearDown();
    GlobalSettings::setFilePathForTesting("");
    setUpdaterPortForTesting(0);
  }
  void configureServer(bool withKey = true) {
    std::string text = R"({"updater": {"host": "127.0.0.1")";
    if (withKey) text += std::string(R"(, "key": ")") + kTestKeyHex + R"(", "iv": ")" + kTestIvHex + "\"";
    // Opening truncates the file, so a second call replaces the first configuration. The braces
    // close "updater" and the root.
    std::ofstream(settingsFile) << text << "}}";
  }
  // An answer that installs the image at once (action 2) or only has it
  // kept (action 1).
  static std::string installAnswer(const std::vector<uint8_t>& image, const std::string& version, int action = 2) {
    const std::vector<uint8_t> file = encodeFirmwareImage(image, testKey());
    return R"({"action": )" + std::to_string(action) + R"(, "firmwareVersion": ")" + version +
           R"(", "firmwareData": ")" + base64_encode(file.data(), file.size()) + "\"}";
  }
  static std::string downloadAnswer(const std::vector<uint8_t>& image, const std::string& version) {
    return installAnswer(image, version, 1);
  }
  std::string cacheFile(const std::string& suffix) const { return (home / "updater" / (serial + suffix)).string(); }
  // One file is enough, so a false result proves both are gone.
  bool cached() const {
    return std::filesystem::exists(cacheFile(".json")) || std::filesystem::exists(cacheFile(".con"));
  }

  FakeUpdateServer server;
  std::string settingsFile;
  // The simulated register's serial number.
  std::string serial;
};

}  // namespace Plix10::FiscalPrinter::Quen::UpdaterTest
