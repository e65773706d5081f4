/*
 * Checks the dotted-path lookup against small JSON files written to a scratch folder. The fixture
 * points the shared path override at its own file before each test and clears it afterwards.
 */
#include "driver/frame/global_settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::GlobalSettings {
namespace {

class GlobalSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* scratch = std::getenv("PLIX_TEST_TMP");
    folder = std::filesystem::path(scratch ? scratch : "/tmp") / "global-settings";
    std::filesystem::create_directories(folder);
    file = (folder / "global_settings.json").string();
    setFilePathForTesting(file);
  }
  void TearDown() override {
    setFilePathForTesting("");
    // The next test must start without a file, because the missing-file check reads before it
    // writes.
    std::filesystem::remove(file);
  }
  // The temporary stream is closed at the end of the statement, so the text is written out before
  // value() opens the file.
  void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  std::filesystem::path folder;
  std::string file;
};

TEST(GlobalSettingsPath, DefaultsToTheMachineWideFileAndTheSeamRestoresIt) {
  EXPECT_EQ(filePath(), "/etc/plix10/global_settings.json");
  setFilePathForTesting("/tmp/elsewhere.json");
  EXPECT_EQ(filePath(), "/tmp/elsewhere.json");
  setFilePathForTesting("");
  EXPECT_EQ(filePath(), kDefaultFile);
}

TEST_F(GlobalSettingsFile, ReadsNestedStringMembers) {
  write(R"({"updater":{"host":"upd.example"},"monitoring":{"host":"stat.example","deviceName":"D1"}})");
  EXPECT_EQ(value("updater.host"), "upd.example");
  EXPECT_EQ(value("monitoring.host"), "stat.example");
  EXPECT_EQ(value("monitoring.deviceName"), "D1");
}

TEST_F(GlobalSettingsFile, AnythingButAStringAtThePathIsUnset) {
  struct Case {
    const char* text;
    const char* path;
  } cases[] = {
      {R"({"monitoring":{"host":"h"}})", "monitoring.publicKey"},   // missing member
      {R"({"monitoring":{"host":5}})", "monitoring.host"},          // a number
      {R"({"monitoring":"h"})", "monitoring.host"},                 // not an object on the way
      {R"({"monitoring":{"host":{"x":"y"}}})", "monitoring.host"},  // an object at the end
      {R"([1,2])", "monitoring.host"},                              // not an object at all
      {"not json {", "monitoring.host"},
      {"", "monitoring.host"},
  };
  for (const Case& c : cases) {
    write(c.text);
    EXPECT_EQ(value(c.path), "") << c.text;
  }
}

TEST_F(GlobalSettingsFile, MissingOrOversizedFileIsUnset) {
  EXPECT_EQ(value("monitoring.host"), "");
  // The 70000 padding characters exceed the limit of 64 * 1024 = 65536 bytes, so the member reads
  // as unset although the JSON is valid.
  write(R"({"monitoring":{"host":"h"},"pad":")" + std::string(70000, 'x') + "\"}");
  EXPECT_EQ(value("monitoring.host"), "");
}

TEST_F(GlobalSettingsFile, DeepNestingIsRefusedWithoutThrowing) {
  // The outermost value is an array, so the result is empty even if the parser accepts this depth;
  // what matters is that nothing is thrown.
  write(std::string(5000, '[') + std::string(5000, ']'));
  EXPECT_EQ(value("monitoring.host"), "");
}

}  // namespace
}  // namespace Plix10::GlobalSettings
