/*
 * Pins down how paths are split and joined, when folder answers are cached, and how the Linux
 * platform finds its folders. The fixture cases install a fake host platform, set its answers and
 * count its folder questions, which tells a cached answer from a fresh one. The LinuxHostPlatform
 * cases use no fake: they build the real class and steer it through environment variables.
 */
#include "driver/platform/os_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "driver/platform/fake_host_platform.h"
#include "driver/platform/os_utils.h"
#include "tests/support/scoped_variable.h"

namespace Plix10::Utils::OSUtils {
namespace {

using Testing::FakeHostPlatform;

// Googletest builds this fixture anew for each test. The order of the two members matters: fake is
// initialised from host.fake, so host has to be constructed first.
class OsFiles : public ::testing::Test {
 protected:
  Testing::FakeHostPlatformScope host;
  const std::shared_ptr<FakeHostPlatform> fake = host.fake;
};

TEST(PathValue, SplitsJoinsAndRefusesAbsoluteJoins) {
  EXPECT_EQ(Path(std::string("/data/app//files/")).text(), "/data/app/files");
  EXPECT_EQ(Path(std::string("/data/app//files/")).components(), (std::vector<std::string>{"data", "app", "files"}));
  EXPECT_TRUE(Path(std::string("/a")).isAbsolute());
  EXPECT_EQ(Path(std::string("")).text(), "");
  // "/" has no components, just the absolute flag, so it prints as "/" where the empty text above
  // stays empty.
  EXPECT_EQ(Path(std::string("/")).text(), "/");
  EXPECT_EQ((Path(std::string("/c")) / Path(std::string("x/y"))).text(), "/c/x/y");
  EXPECT_EQ(Path(std::wstring(L"/кэш/файл")).text(), "/кэш/файл");
  try {
    (void)(Path(std::string("/c")) / Path(std::string("/etc")));
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "path::operator/(): expected a relative path!");
  }
}

TEST_F(OsFiles, FoldersAreEmptyUntilTheHostIsReady) {
  fake->isReady = false;
  fake->folders[HostFolder::Home] = "/h";
  EXPECT_TRUE(homeDirectory().empty());
  // The not-ready check comes before the platform is asked, so the count stays 0 although an
  // answer for Home is prepared.
  EXPECT_EQ(fake->folderQuestions, 0);
  EXPECT_TRUE(listFiles(Path(std::string("/h")), L"*").empty());
  EXPECT_TRUE(picturesDirectory(L"x").empty());
}

TEST_F(OsFiles, AFolderIsAskedOnceAndKept) {
  fake->folders[HostFolder::Home] = "/data/app//files/";
  EXPECT_EQ(homeDirectory().text(), "/data/app/files");
  // A different answer makes a second question visible in the result as well as in the count.
  fake->folders[HostFolder::Home] = "/elsewhere";
  EXPECT_EQ(homeDirectory().text(), "/data/app/files");
  EXPECT_EQ(fake->folderQuestions, 1);
}

TEST_F(OsFiles, AnEmptyAnswerIsAskedAgain) {
  // With no cache folder known, the join starts from an empty relative path, so the bare name
  // comes back. An answer without components is not kept, hence two questions for two calls.
  EXPECT_EQ(cacheFile(L"a.json").text(), "a.json");
  EXPECT_EQ(cacheFile(L"a.json").text(), "a.json");
  EXPECT_EQ(fake->folderQuestions, 2);
  fake->folders[HostFolder::Cache] = "/c";
  EXPECT_EQ(cacheFile(L"a.json").text(), "/c/a.json");
  // The absolute name is refused by Path's join, not by the platform.
  EXPECT_THROW(cacheFile(L"/etc/passwd"), std::runtime_error);
}

TEST_F(OsFiles, ScriptsFolderIsMadeOwnerOnlyWhenMissing) {
  const char* base = std::getenv("PLIX_TEST_TMP");
  // The process id keeps concurrent runs apart. Neither the parent folder nor "c" exists after the
  // removal, so makeFolders has to create three levels, ending with "scripts".
  const std::filesystem::path root =
      std::filesystem::path(base ? base : "/tmp") / ("os_files_" + std::to_string(getpid())) / "c";
  std::filesystem::remove_all(root.parent_path());
  fake->folders[HostFolder::Cache] = root.string();
  const Path scripts = scriptsParamsDirectory();
  EXPECT_EQ(scripts.text(), (root / "scripts").string());
  struct stat status;
  ASSERT_EQ(stat(scripts.text().c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(scriptsParamsDirectory(), scripts);  // already there: nothing to make
  std::filesystem::remove_all(root.parent_path());
}

TEST_F(OsFiles, ListingsPicturesAndFixedAnswers) {
  fake->files = {"b.js", "a.js"};
  const auto files = listFiles(Path(std::string("/s")), L"js");
  ASSERT_EQ(files.size(), 2u);
  // The host's order is kept, not sorted: "b.js" stays ahead of "a.js".
  EXPECT_EQ(files[0].text(), "b.js");
  EXPECT_FALSE(files[0].isAbsolute());
  fake->pictures["0001"] = "/p/0001";
  EXPECT_EQ(picturesDirectory(L"0001").text(), "/p/0001");
  EXPECT_TRUE(scriptsPath().empty());
  fake->folders[HostFolder::Scripts] = "/s/scripts";
  EXPECT_EQ(scriptsPath().text(), "/s/scripts");
  fake->folders[HostFolder::Scripts] = "/t";
  EXPECT_EQ(scriptsPath().text(), "/t");  // not cached: the variable may change
  EXPECT_EQ(defaultLibraryPath().text(), "/data/app/lib");
}

TEST(UniqueString, PointerThreadAndClockInHex) {
  int object = 0;
  const std::wstring first = generateUniqueString(&object);
  // Same object and same thread, so the two texts can differ just in the clock part after the last
  // "-". The test therefore needs the monotonic clock to move between the calls.
  const std::wstring second = generateUniqueString(&object);
  EXPECT_NE(first, second);
  const auto prefixEnd = first.rfind(L'-');
  ASSERT_NE(prefixEnd, std::wstring::npos);
  EXPECT_EQ(first.substr(0, prefixEnd), second.substr(0, second.rfind(L'-')));
  wchar_t pointer[32];
  swprintf(pointer, 32, L"%llx-", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&object)));
  EXPECT_EQ(first.rfind(pointer, 0), 0u) << std::string(first.begin(), first.end());
  for (wchar_t c : first) EXPECT_TRUE(iswxdigit(c) || c == L'-');
  // The thread id in the middle: a 32-bit number, at most eight digits.
  const auto tidStart = first.find(L'-') + 1;
  const std::wstring tid = first.substr(tidStart, prefixEnd - tidStart);
  EXPECT_GE(tid.size(), 1u);
  EXPECT_LE(tid.size(), 8u);
  wchar_t ownTid[16];
  // Narrowed to 32 bits exactly as generateUniqueString does; the full handle can be wider and
  // would not match.
  swprintf(ownTid, 16, L"%x", static_cast<uint32_t>(getCurrentTID()));
  EXPECT_EQ(tid, ownTid);
  // iswxdigit also accepts capitals, so lower case needs its own check.
  EXPECT_EQ(first.find_first_of(L"ABCDEF"), std::wstring::npos);
}

TEST(LinuxHostPlatform, FoldersFollowVkd10Home) {
  Plix10::Testing::ScopedVariable userHome("HOME");
  Plix10::Testing::ScopedVariable driverHome("VKD10_HOME", "/srv/vkd10");
  Plix10::Testing::ScopedVariable logConfig("VKD10_LOG_CONFIG_FILE");
  // A value inherited from the caller's environment would replace the home-based Config path
  // expected below.
  logConfig.unset();
  LinuxHostPlatform platform;
  EXPECT_EQ(platform.folder(HostFolder::Home), "/srv/vkd10");
  EXPECT_EQ(platform.folder(HostFolder::Config), "/srv/vkd10/plix10_log.properties");
  EXPECT_EQ(platform.folder(HostFolder::Cache), "/srv/vkd10/cache");
  // This free function asks the installed host platform, not the local object above, so these
  // three lines also show that the installed one follows the same variable.
  EXPECT_EQ(picturesDirectory(L"../../etc").text(), "");  // a register's name stays one component
  EXPECT_EQ(picturesDirectory(L"0001").text(), "/srv/vkd10/pictures/0001");
  EXPECT_EQ(picturesDirectory(L"").text(), "/srv/vkd10/pictures");
  driverHome.unset();
  userHome.set("/home/u");
  // The raw folder text ends in "/" when it is built from HOME; the next check goes through Path,
  // which evens out the slashes.
  EXPECT_EQ(platform.folder(HostFolder::Home), "/home/u/.quen/vkd10/");
  EXPECT_EQ(Path(platform.folder(HostFolder::Tables)).text(), "/home/u/.quen/vkd10/tables");
  // Compared with an empty string, not nullopt: the platform answers with a value that is empty.
  EXPECT_EQ(platform.systemProperty("ro.product.model"), std::string());
}

TEST(LinuxHostPlatform, ScriptsFolderIsTheVariableElseInTheHome) {
  Plix10::Testing::ScopedVariable driverHome("VKD10_HOME", "/srv/vkd10");
  Plix10::Testing::ScopedVariable scripts("VKD10_SCRIPTS_PATH");
  // Without the variable the folder falls back to the one under VKD10_HOME; once set, the variable
  // wins and its non-ASCII bytes pass unchanged.
  scripts.unset();
  LinuxHostPlatform platform;
  EXPECT_EQ(platform.folder(HostFolder::Scripts), "/srv/vkd10/scripts");
  scripts.set("/opt/скрипты");
  EXPECT_EQ(platform.folder(HostFolder::Scripts), "/opt/скрипты");
}

}  // namespace
}  // namespace Plix10::Utils::OSUtils
