/*
 * Checks the Linux record first with fixed texts given to linuxOsInfo, then through Software on
 * the running system, where only facts that do not depend on the machine can be expected.
 */
#include "nox/noxa/softstats/linux_manager.h"

#include <gtest/gtest.h>

#include "nox/noxa/softstats/software.h"

namespace Nox::SoftStats {
namespace {

TEST(LinuxManager, RecordFromOsReleaseKernelAndMachine) {
  // PRETTY_NAME is preferred even though NAME stands before it in the text.
  OsInfo info = linuxOsInfo("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
                            "6.1.0-18-amd64", "x86_64");
  EXPECT_EQ(info.Type, "Linux");
  EXPECT_EQ(info.Name, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(info.Version, "6.1.0-18-amd64");
  EXPECT_EQ(info.BuildNumber, "");
  EXPECT_EQ(info.Architecture, "x64");

  EXPECT_EQ(linuxOsInfo("NAME=Alpine\n", "", "").Name, "Alpine");
  EXPECT_EQ(linuxOsInfo("", "", "").Name, "");
  // PRETTY_NAMES merely begins like the wanted key and is passed over, so the name falls back to
  // NAME, with its single quotes removed.
  EXPECT_EQ(linuxOsInfo("PRETTY_NAMES=x\nNAME='Quoted'\n", "", "").Name, "Quoted");

  struct Case {
    const char* machine;
    const char* architecture;
  };
  const Case kCases[] = {{"x86_64", "x64"},      {"i686", "x86"},       {"i386", "x86"},
                         {"aarch64", "Unknown"}, {"armv7l", "Unknown"}, {"", "Unknown"}};
  for (const auto& c : kCases) EXPECT_EQ(linuxArchitectureName(c.machine), c.architecture) << c.machine;
}

TEST(LinuxManager, TheRunningSystemsRecordAndNoPrograms) {
  Nox::Logging::Logger log;
  Software software(log, std::chrono::seconds(1800));
  auto info = software.GetInstalledOperationSystem();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->Type, "Linux");
  // The kernel release differs between machines, so the test asks only that there is one.
  EXPECT_FALSE(info->Version.empty());
  EXPECT_EQ(info->BuildNumber, "");
  EXPECT_TRUE(info->Architecture == "x64" || info->Architecture == "x86" || info->Architecture == "Unknown");
  auto list = software.GetInstalledSoftware();
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->empty());
}

}  // namespace
}  // namespace Nox::SoftStats
