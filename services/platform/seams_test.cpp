// The small seams over the operating system, each on Linux and with its fake.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "services/platform/admin_check.h"
#include "services/platform/folders.h"
#include "services/platform/process_list.h"
#include "services/platform/random.h"
#include "services/platform/registry.h"
#include "services/testkit/test_folder.h"

namespace Plix10::Services {
namespace {

// Sets an environment variable for one scope, or removes it when value is null, and puts the
// former state back at the end. The environment belongs to the whole process, so no other thread
// should use it meanwhile.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because setenv and unsetenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    // An empty optional means that the variable did not exist, which differs from its having been
    // set to an empty text.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Folders, EnvironmentOrLinuxDefaults) {
  // Made before the variables change and asked again after they change back, so the folders have
  // to be read from the environment at each call.
  auto folders = environmentFolders();
  {
    ScopedEnv data("ProgramData", "/srv/data"), files("ProgramFiles", "/srv/programs"),
        xdg("XDG_DATA_HOME", "/srv/user");
    EXPECT_EQ(folders->commonAppData(), "/srv/data");
    EXPECT_EQ(folders->programFiles(), "/srv/programs");
    EXPECT_EQ(folders->userAppData(), "/srv/user");
  }
  // ProgramFiles is set but empty and still gives the default, so empty counts as unset. Without
  // XDG_DATA_HOME the user folder is built from HOME.
  ScopedEnv data("ProgramData", nullptr), files("ProgramFiles", ""), xdg("XDG_DATA_HOME", nullptr),
      home("HOME", "/home/operator");
  EXPECT_EQ(folders->commonAppData(), "/var/lib");
  EXPECT_EQ(folders->programFiles(), "/opt");
  EXPECT_EQ(folders->userAppData(), "/home/operator/.local/share");

  FixedFolders fixed("/t");
  EXPECT_EQ(fixed.commonAppData(), "/t/ProgramData");
}

TEST(Registry, LinuxFindsNoKeyAndTheFakeAnswers) {
  auto value = systemRegistry()->stringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\X", "Path");
  ASSERT_FALSE(value.ok());
  // The caller can recognise the missing key by comparing with the shared error, without reading
  // its text.
  EXPECT_TRUE(errorIs(value.error(), registryNotFound()));

  FakeRegistry registry;
  registry.setString("HKLM\\SOFTWARE\\Vendor\\App", "Version", "1.2");
  registry.setInteger("HKLM\\SOFTWARE\\Vendor\\App", "Size", 42);
  registry.addKey("HKLM\\SOFTWARE\\Vendor\\Other");
  EXPECT_EQ(*registry.stringValue("HKLM\\SOFTWARE\\Vendor\\App", "Version"), "1.2");
  EXPECT_EQ(*registry.integerValue("HKLM\\SOFTWARE\\Vendor\\App", "Size"), 42u);
  // "Size" exists, but as an integer; reading it as a string must fail.
  EXPECT_FALSE(registry.stringValue("HKLM\\SOFTWARE\\Vendor\\App", "Size").ok());
  // "Vendor" was never added by itself; it exists as the parent of the keys set above.
  EXPECT_EQ(*registry.subKeyNames("HKLM\\SOFTWARE\\Vendor"), (std::vector<std::string>{"App", "Other"}));
  EXPECT_FALSE(registry.subKeyNames("HKLM\\Nothing").ok());
}

TEST(AdminCheck, EffectiveUserZeroOrTheOverride) {
  // Compared with geteuid, so that the test holds for root and for ordinary users.
  EXPECT_EQ(*systemAdminCheck()->hasAdminPrivileges(), geteuid() == 0);
  EXPECT_TRUE(*FixedAdminCheck(true).hasAdminPrivileges());
  EXPECT_FALSE(FixedAdminCheck(Result<bool>(newError("denied"))).hasAdminPrivileges().ok());
}

TEST(ProcessList, ReadsProcIncludingThisProgram) {
  auto names = systemProcessList()->executableNames();
  ASSERT_TRUE(names.ok());
  // The expected name comes from the program's own link, so renaming the test binary does not
  // break the test.
  const auto self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_NE(std::find(names->begin(), names->end(), self), names->end());

  // A folder of the same shape: links, a command name, a replaced file.
  const auto proc = Testing::freshTestFolder("seams-proc");
  std::filesystem::create_directories(proc / "10");
  // The target need not exist, since only the link's text is read.
  std::filesystem::create_symlink("/opt/nox/noxa", proc / "10" / "exe");
  std::filesystem::create_directories(proc / "11");
  // Process 11 has no "exe" link, so its name has to come from here, without the line feed.
  std::ofstream(proc / "11" / "comm") << "kworker\n";
  std::filesystem::create_directories(proc / "12");
  std::filesystem::create_symlink("/opt/nox/noxu (deleted)", proc / "12" / "exe");
  std::filesystem::create_directories(proc / "self");
  auto listed = systemProcessList(proc)->executableNames();
  ASSERT_TRUE(listed.ok());
  // The order of a directory walk is unspecified, so the names are sorted before the comparison.
  std::sort(listed->begin(), listed->end());
  EXPECT_EQ(*listed, (std::vector<std::string>{"kworker", "noxa", "noxu"}));
  EXPECT_FALSE(systemProcessList(proc / "missing")->executableNames().ok());
}

TEST(Random, BytesUuidsAndScriptedFailure) {
  std::vector<uint8_t> a(32), b(32);
  // An Error that tests false means success.
  ASSERT_FALSE(systemRandom()->fill(a));
  ASSERT_FALSE(systemRandom()->fill(b));
  // Two equal draws of 32 random bytes are practically impossible, so equality would mean that the
  // spans were not filled.
  EXPECT_NE(a, b);
  // The fixed 4 is the version; the first digit of the fourth group is 8, 9, a or b because its
  // top two bits are the variant, binary 10.
  const std::regex uuidForm("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const auto first = uuidV4();
  EXPECT_TRUE(std::regex_match(first, uuidForm)) << first;
  EXPECT_NE(first, uuidV4());

  ScriptedRandom scripted({1, 2, 3});
  std::vector<uint8_t> two(2);
  ASSERT_FALSE(scripted.fill(two));
  EXPECT_EQ(two, (std::vector<uint8_t>{1, 2}));
  // The request for two bytes fails as a whole instead of handing out the one that remains.
  EXPECT_TRUE(scripted.fill(two));  // only one byte left
}

}  // namespace
}  // namespace Plix10::Services
