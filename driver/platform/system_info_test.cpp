/*
 * Checks the property, OS, device and application records against a fake host platform, and the
 * property tool and small OS services against the running system. The fixture's tests fill the
 * fake's properties or identity first and then call free functions that take no platform argument,
 * so the fake has to stay in place for the whole test. The remaining tests work with a temporary
 * script, a temporary file and the process's own environment.
 */
#include "driver/platform/system_info.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "driver/platform/fake_host_platform.h"
#include "driver/platform/os_utils.h"
#include "driver/platform/property_tool.h"

namespace Plix10::Utils {
namespace {

using Testing::FakeHostPlatform;

class SystemInfo : public ::testing::Test {
 protected:
  // Declared before fake, which is read from it: members are initialized in declaration order, so
  // swapping the two would read a scope not yet constructed.
  Testing::FakeHostPlatformScope host;
  const std::shared_ptr<FakeHostPlatform> fake = host.fake;
};

TEST_F(SystemInfo, PropertyIntoTheCallersBuffer) {
  fake->properties["ro.a"] = "x86\n";
  fake->properties["ro.b"] = "line1\nline2\n";
  fake->properties["ro.long"] = std::string(300, 'v');
  char buffer[Android::kPropertyBufferSize];
  // With no zero byte left in the buffer, the text comparison below holds only if the call wrote
  // its own closing zero.
  std::memset(buffer, 'Z', sizeof(buffer));
  EXPECT_EQ(Android::readSystemProperty("ro.a", buffer), 3);
  EXPECT_STREQ(buffer, "x86");
  EXPECT_EQ(Android::getSystemProperty("ro.b"), "line1line2");
  EXPECT_EQ(Android::readSystemProperty("ro.long", buffer), 127);
  EXPECT_EQ(std::strlen(buffer), 127u);
  // A known text shows whether the failed read touched the buffer.
  std::strcpy(buffer, "kept");
  EXPECT_EQ(Android::readSystemProperty("ro.missing", buffer), -1);
  EXPECT_STREQ(buffer, "kept");
  EXPECT_EQ(Android::getSystemProperty(nullptr), "");
}

TEST_F(SystemInfo, OsRecordFromTheAbiProperties) {
  struct Case {
    const char* list;
    const char* abi;
    const char* arch;
  };
  // The architecture is expected from the first non-empty entry of the list, so ",x86_64" gives
  // x64; with an empty list it comes from the single abi, and mips comes back unchanged.
  const Case cases[] = {{"x86,armeabi-v7a,armeabi", "", "x86"},
                        {"arm64-v8a,armeabi-v7a,armeabi", "", "arm64"},
                        {"", "armeabi-v7a", "arm-v7"},
                        {"", "armeabi", "arm"},
                        {",x86_64", "", "x64"},
                        {"", "mips", "mips"}};
  for (const auto& c : cases) {
    // Both properties are set on each pass, because the map keeps the values of the row before.
    fake->properties["ro.product.cpu.abilist"] = c.list;
    fake->properties["ro.product.cpu.abi"] = c.abi;
    fake->properties["ro.build.version.sdk"] = "28";
    const OSUtils::OSInfo info = OSUtils::osInfoFromProperties();
    EXPECT_EQ(info.arch, c.arch) << c.list << " " << c.abi;
    EXPECT_EQ(info.type, "android");
    EXPECT_EQ(info.version, "28");
  }
}

TEST_F(SystemInfo, DeviceRecordFromTheProperties) {
  fake->properties = {{"ro.product.manufacturer", "Quen"}, {"ro.product.model", "T2"}};
  EXPECT_EQ(OSUtils::getDeviceInfo(), "Quen/T2");
}

TEST_F(SystemInfo, AppRecordFromProcAndTheHost) {
  fake->identity = {"ru.quen.app", "Касса", "1.2"};
  const OSUtils::AppInfo info = OSUtils::getAppInfo();
  EXPECT_EQ(info.id, "ru.quen.app");
  EXPECT_EQ(info.name, "Касса");
  EXPECT_EQ(info.version, "1.2");
  EXPECT_FALSE(info.exe.empty());
  EXPECT_NE(info.cmd.find("plix10_platform_tests"), std::string::npos);
  EXPECT_NE(info.cmd.back(), ' ');
  // The identity is still filled in, so the empty id comes from the host not being ready.
  fake->isReady = false;
  EXPECT_TRUE(OSUtils::getAppInfo().id.empty());
}

TEST(PropertyTool, RunsTheToolWithoutAShell) {
  const char* base = std::getenv("PLIX_TEST_TMP");
  const std::filesystem::path folder =
      std::filesystem::path(base ? base : "/tmp") / ("prop_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string tool = (folder / "getprop").string();
  {
    // The inner block closes the file before it is run: the text is flushed, and Linux refuses to
    // execute a file still open for writing.
    std::ofstream script(tool);
    // Prints the argument count and the first argument, so "1|ro.product.model" proves that the
    // name arrived as one argument.
    script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\"\n";
  }
  chmod(tool.c_str(), 0700);
  EXPECT_EQ(runPropertyTool(tool, "ro.product.model"), "1|ro.product.model\n");
  // The script prints a line for whatever it is given, so no result here means that the name was
  // refused and not that the tool stayed silent.
  for (const char* name : {"a;touch x", "$(id)", "a b", "", "ro/x"})
    EXPECT_EQ(runPropertyTool(tool, name), std::nullopt) << name;
  EXPECT_EQ(runPropertyTool((folder / "missing").string(), "ro.x"), std::nullopt);
  std::filesystem::remove_all(folder);
}

TEST(OsServices, EnvironmentAddressesAndErrors) {
  OSUtils::setEnv(L"PLIX_EMPTY_VAR", L"");
  EXPECT_EQ(OSUtils::getEnv(L"PLIX_EMPTY_VAR"), L"");
  EXPECT_EQ(OSUtils::getEnv(L"PLIX_SURELY_UNSET_VAR"), L"");
  OSUtils::setEnv(L"PLIX_VAR", L"значение");
  EXPECT_EQ(OSUtils::getEnv(L"PLIX_VAR"), L"значение");

  bool ok = false;
  EXPECT_EQ(OSUtils::stringToIPv4(L"192.168.1.10", &ok), htonl(0xC0A8010A));
  EXPECT_TRUE(ok);
  EXPECT_EQ(OSUtils::stringToIPv4(L"abc", &ok), 0u);
  EXPECT_FALSE(ok);
  // The last part fills the bytes that remain: 0x7f is 127 and 1 spreads over three bytes, giving
  // 127.0.0.1.
  EXPECT_EQ(OSUtils::stringToIPv4(L"0x7f.1"), htonl(0x7F000001));
  EXPECT_EQ(OSUtils::errorToString(ENOENT), L"No such file or directory");
  // Bit 32 is set above ENOENT; the text is expected from the low 32 bits alone.
  EXPECT_EQ(OSUtils::errorToString((int64_t{1} << 32) | ENOENT), L"No such file or directory");
  EXPECT_EQ(OSUtils::getCurrentPID(), getpid());
  EXPECT_EQ(OSUtils::getFileLastWriteTime(L"/no/such/file"), 0);
}

// A file written after 2038 keeps its time: a 32-bit answer would turn it
// negative, and one before 1970 stays negative.
TEST(OSUtilsTest, FileLastWriteTimeIsTheWholeTime) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "plix-mtime-XXXXXX";
  // mkstemp replaces the six X in place, so it needs a writable string, and name is the real path
  // only after the call.
  std::string name = file.string();
  const int fd = mkstemp(name.data());
  ASSERT_GE(fd, 0);
  close(fd);
  // 2147483648 is 2^31, the first second a signed 32-bit value cannot hold; -86400 is one day
  // before 1970.
  for (const int64_t seconds : {int64_t{4102444800}, int64_t{2147483648}, int64_t{1700000000}, int64_t{-86400}}) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    EXPECT_EQ(OSUtils::getFileLastWriteTime(std::wstring(name.begin(), name.end())), seconds);
  }
  std::remove(name.c_str());
}

}  // namespace
}  // namespace Plix10::Utils
