/*
 * Tests the folder paths, the start-up checks, the wide text conversion and the environment
 * variables. The paths are built from fixed roots, while the folder checks run on real folders
 * made below a test folder. Calls that must stop the program go through EXPECT_STOPS with a
 * pattern for the expected text. The last test loads the fake driver library and asks it what it
 * sees in the environment.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "korvel/pkg/common/data_folders.h"
#include "korvel/pkg/common/environment.h"
#include "korvel/pkg/logger/stop_expectation.h"
#include "services/testkit/test_folder.h"
#include "tests/fakedriver/fake_driver_library.h"

namespace Korvel::Common {
namespace {

using Plix10::Services::FixedFolders;
using Plix10::Services::Testing::freshTestFolder;

TEST(DataFolders, LieUnderTheProvidersRoots) {
  const FixedFolders folders("/c", "/p", "/u");
  EXPECT_EQ(GetDefaultDataDirectory(folders), "/c/Quen/QuenPlixKorvel");
  EXPECT_EQ(GetDefaultLogDirectory(folders), "/c/Quen/QuenPlixKorvel/logs");
  EXPECT_EQ(GetOldServerDataBaseFile(folders), "/c/Quen/vkd10/web/db/web.s3db");
  EXPECT_EQ(GetOldServerConfigFile(folders), "/c/Quen/vkd10/web/conf/settings.json");
  EXPECT_EQ(GetOldServerDriverHome(folders), "/u/Quen/vkd10");
}

TEST(DataFoldersDeathTest, AProviderWithoutAFolderStopsTheProgram) {
  const FixedFolders noCommon("", "/p", "/u");
  const FixedFolders noUser("/c", "/p", "");
  EXPECT_STOPS(GetDefaultDataDirectory(noCommon), "can't get db path");
  EXPECT_STOPS(GetOldServerConfigFile(noCommon), "can't get db path");
  EXPECT_STOPS(GetOldServerDriverHome(noUser), "can't get db path");
}

TEST(Writable, OnlyAFolderWithTheOwnersWriteBit) {
  const auto root = freshTestFolder("writable");
  const auto readOnly = root / "read-only";
  std::filesystem::create_directory(readOnly);
  // The check reads the mode bits, so this folder counts as not writable even when the tests run
  // as a user who may write anywhere.
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::ofstream(root / "file") << "x";
  EXPECT_TRUE(writable(root));
  EXPECT_FALSE(writable(readOnly));
  EXPECT_FALSE(writable(root / "file"));
  EXPECT_FALSE(writable(root / "missing"));
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

TEST(CheckEnvDeathTest, StopsOnTheDataFolderFirstThenTheLogFolder) {
  const auto root = freshTestFolder("check_env");
  std::filesystem::create_directory(root / "data");
  std::filesystem::create_directory(root / "logs");
  // Both folders exist, so this call has to return; a stop would end the test program itself.
  CheckEnv(root / "data", root / "logs");
  EXPECT_STOPS(CheckEnv(root / "missing", root / "logs"), "Data directory \".*missing\" is not writable");
  // Both folders are missing and the data folder is the one reported, which fixes the order of the
  // checks.
  EXPECT_STOPS(CheckEnv(root / "missing", root / "missing-logs"), "Data directory");
  EXPECT_STOPS(CheckEnv(root / "data", root / "missing-logs"), "Logs directory \".*missing-logs\" is not writable");
}

TEST(WideText, ConvertsByTheWidthOfTheRunTimesWideCharacter) {
  const std::wstring euro = StringToWcharT("A\xE2\x82\xAC");
  // Two characters and the terminator: the three bytes E2 82 AC become one wide character.
  ASSERT_EQ(euro.size() + 1, 3u);  // the terminator counts in the length
  EXPECT_EQ(euro[0], L'A');
  EXPECT_EQ(static_cast<uint32_t>(euro[1]), 0x20ACu);
  EXPECT_EQ(euro.c_str()[2], L'\0');
  EXPECT_TRUE(StringToWcharT("").empty());
  const std::wstring emoji = StringToWcharT("\xF0\x9F\x98\x80");
  // U+1F600 lies above 0xFFFF, so two-byte characters need a surrogate pair: 0x1F600 - 0x10000 =
  // 0xF600, whose upper ten bits are 0x3D, and 0xD800 + 0x3D = 0xD83D.
  if (sizeof(wchar_t) == 4) {
    ASSERT_EQ(emoji.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(emoji[0]), 0x1F600u);
  } else {
    ASSERT_EQ(emoji.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(emoji[0]), 0xD83Du);
  }
}

TEST(WideTextDeathTest, AnUnknownWidthStopsTheProgram) {
  EXPECT_STOPS(requireWideWidth(3), "Invalid sizeof\\(wchar_t\\) = 3");
  // Both supported widths have to return, whichever one the platform itself uses.
  requireWideWidth(2);
  requireWideWidth(4);
}

std::string fakeDriverFolder() {
  const char* root = std::getenv("FAKEDRV_DIR");
  return std::string(root ? root : ".") + "/full";
}

TEST(NativeEnvironment, ALibraryLoadedAfterwardsSeesTheVariables) {
  SetEnvNative("KORVEL_TEST_DRIVER_HOME", "/srv/korvel/vkd10");
  // Removing a name that is not set is allowed, and it clears one inherited from the shell.
  UnsetEnvNative("KORVEL_TEST_NEVER_SET");
  FakeDriverLibrary driver(fakeDriverFolder());
  ASSERT_TRUE(driver.loaded());
  auto seen = driver.control<decltype(&fakedrv_getenv)>("fakedrv_getenv");
  ASSERT_NE(seen("KORVEL_TEST_DRIVER_HOME"), nullptr);
  EXPECT_STREQ(seen("KORVEL_TEST_DRIVER_HOME"), "/srv/korvel/vkd10");
  EXPECT_EQ(seen("KORVEL_TEST_NEVER_SET"), nullptr);
  // The library is already loaded at this point, so it must read the process's live environment
  // and not a copy taken at load.
  UnsetEnvNative("KORVEL_TEST_DRIVER_HOME");
  EXPECT_EQ(seen("KORVEL_TEST_DRIVER_HOME"), nullptr);
}

}  // namespace
}  // namespace Korvel::Common
