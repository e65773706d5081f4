/*
 * Checks path cleaning against a table and entry selection against a small parsed manifest.
 * Project 16 entries stand on both sides of a project 5 entry, so both the matching rule and the
 * manifest order are put to the test.
 */
#include "driver/protocol5/startup/firmware_manifest.h"

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter::Quen {
namespace {

TEST(FirmwareManifestTest, EveryDotSlashIsRemoved) {
  const std::pair<const char*, const char*> cases[] = {
      {"./fw/main.bin", "fw/main.bin"},
      {"fw/./main.bin", "fw/main.bin"},
      {"..//x", "x"},  // the removal joins "." and "/" into another "./"
      {"fw/main.bin", "fw/main.bin"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(archivePath(path), expected) << path;
}

TEST(FirmwareManifestTest, TheFirstFittingEntryIsTaken) {
  const auto manifest = parseFirmwareManifest(R"({"models": [
      {"projectID": 16, "number": 57, "files": [{"path": "a"}]},
      {"projectID": 5, "files": [{"path": "b"}]},
      {"projectID": 16, "number": 58, "files": [{"path": "c"}]}]})");
  ASSERT_TRUE(manifest);
  // Project 5, device 57: the project-16 entry names that device first.
  EXPECT_EQ(selectManifestEntry(*manifest, 5, 57)->paths, std::vector<std::string>{"a"});
  // Device 1 matches neither project 16 entry, so the project id decides.
  EXPECT_EQ(selectManifestEntry(*manifest, 5, 1)->paths, std::vector<std::string>{"b"});
  // The first entry is also project 16, but its number 57 is not 58, so the search goes on.
  EXPECT_EQ(selectManifestEntry(*manifest, 16, 58)->paths, std::vector<std::string>{"c"});
  EXPECT_EQ(selectManifestEntry(*manifest, 7, 59), nullptr);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
